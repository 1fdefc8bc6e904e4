/*
 * Fixes the measures of the strip and gives the small helpers that place a tile's pictures and
 * test its buttons. A tile's box is a centre and a half size, with y growing upwards, and buttons,
 * thumbnail and label are all placed relative to that centre. Moving a tile therefore means
 * changing its box and then calling PlaceTileIcons again. The Notify template has its body here
 * because each source file that calls it must see it.
 */
#pragma once

// What the parts of the storyboard share: the strip's textures, buttons and tile geometry, and
// the notification of its observers.

#include <cmath>

#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/runtime/Icons.h"

namespace Orbitra {
namespace storyboardstrip {

constexpr int kThumbnailWidth = 62;
constexpr int kThumbnailHeight = 45;

// Navigation textures of the strip, by identifier.
enum StripTexture : int {
    // MakeStripIcons makes one entry for each number from the first to the last, named or not, so
    // an icon's index is its identifier minus 102. Identifier 115 gets a null entry, which keeps
    // the later ones in place. A new identifier outside the range needs the first or last value
    // moved.
    kFirstStripTexture = 102,
    kSlideNormal = 102,
    kSlideHighlight = 103,
    kNewSlide = 106,
    kNewSlideHighlight = 107,
    kOverlayItem = 108,
    kOverlayItemHighlight = 109,
    kOverlayItemSelect = 110,
    kOverlayItemSelectHighlight = 111,
    kNewLittleSlide = 112,
    kNewLittleSlideHighlight = 113,
    kPanelBackground = 114,
    kUnusedStripTexture = 115,
    kSequenceOpenBackground = 116,
    kShotTarget = 117,
    kShotTargetHighlight = 118,
    kShotPause = 119,
    kShotPauseHighlight = 120,
    kShotEdit = 121,
    kShotEditHover = 122,
    kShotPlay = 123,
    kShotPlayHighlight = 124,
    kSequenceTarget = 125,
    kSequenceTargetHighlight = 126,
    kSequencePause = 127,
    kSequencePauseHighlight = 128,
    kSequencePlay = 129,
    kSequencePlayHighlight = 130,
    kSequenceRecord = 131,
    kSequenceRecordHighlight = 132,
    kRecordButton = 133,
    kRecordButtonHighlight = 134,
    kImportButton = 135,
    kImportButtonHighlight = 136,
    kCloseButton = 137,
    kCloseButtonHighlight = 138,
    kPauseButton = 140,
    kPauseButtonHighlight = 141,
    kPauseButtonPress = 142,
    kPlayButton = 143,
    kPlayButtonHighlight = 144,
    kLoopButton = 146,
    kLoopButtonHighlight = 147,
    kNoLoopButton = 148,
    kNoLoopButtonHighlight = 149,
    kStopButton = 150,
    kStopButtonHighlight = 151,
    kShotBar = 153,
    kSetBar = 154,
    kLastStripTexture = 154,
};

// Further textures the strip holds while shown (those of the recording messages).
constexpr int kFirstMessageTexture = 94;
constexpr int kLastMessageTexture = 97;

enum Tooltip {
    kTipPlayShot = 0,
    kTipPlaySequence = 1,
    kTipPlayStory = 2,
    kTipPause = 3,
    kTipStop = 4,
    kTipLoopOn = 5,
    kTipLoopOff = 6,
    kTipExport = 7,
    kTipImport = 8,
    kTipClose = 9,
    kTipEdit = 10,
    kTipGoTo = 11,
    kTipExportSequence = 12,
    kTipNewSequence = 13,
    kTipNewShot = 14,
};

enum TitleButton {
    kTitlePlay = 0,
    kTitleStop,
    kTitleLoop,
    kTitleExport,
    kTitleImport,
    kTitleClose
};
constexpr int kTitleButtonX[6] = {100, 121, 142, 167, 188, 215};

// Pitch is the tile's full width plus a gap of 6: 2 * 64 + 6 = 134 for sequences and 2 * 32 + 6 =
// 70 for shots.
constexpr double kSequencePitch = 134.0;
constexpr double kShotPitch = 70.0;
constexpr double kSequenceTileHalf = 64.0;
constexpr double kShotTileHalf = 32.0;
constexpr int kSequenceThumbnailWidth = 126;
constexpr int kSequenceThumbnailHeight = 109;

enum StackSide { kNotStacked = 0, kStackedLeft = 1, kStackedRight = 2 };

struct TileButton {
    double dx;
    double dy;
    double radius;
};
constexpr TileButton kSequencePlayButton{47, 46, 10};
constexpr TileButton kSequenceGoToButton{47, -30, 10};
constexpr TileButton kSequenceExportButton{47, 20, 10};
constexpr TileButton kShotPlayButton{20, 20, 8};
constexpr TileButton kShotEditButton{-20, 20, 8};
constexpr TileButton kShotGoToButton{20, -4, 8};

// Buttons are circles, with the rim outside. On a shot tile centred at (100, 100) the play button
// is centred at (120, 120) with radius 8: (125, 125) is about 7.1 away and hits, (126, 126) is
// about 8.5 away and misses.
inline bool OnButton(const StripItem& tile, const TileButton& button, const Vector2& p) {
    const double dx = p.x - (tile.box.center.x + button.dx);
    const double dy = p.y - (tile.box.center.y + button.dy);
    return std::sqrt(dx * dx + dy * dy) < button.radius;
}

inline const void* TargetOf(const StripItem& tile, bool shotRow) {
    return shotRow ? static_cast<const void*>(tile.shot) : static_cast<const void*>(tile.sequence);
}

// Thumbnail above the name label inside the tile frame.
inline void PlaceTileIcons(StripItem& tile, double labelDrop) {
    // The thumbnail is flush with the tile's top and leaves 19 free at the bottom for the label.
    // On a sequence tile it ends 45 below the centre, and the label spans 48 to 64 below.
    const Vector2 c = tile.box.center, h = tile.box.halfSize;
    if (tile.thumbnail)
        tile.thumbnail->SetBox(Box2(Vector2(c.x, c.y + 9.5), Vector2(h.x - 2.0, h.y - 9.5)));
    if (tile.label)
        tile.label->SetBox(Box2(Vector2(c.x, c.y - labelDrop), Vector2(h.x, 8.0)));
}

// Each drop is the tile's half size less the label's half height of 8, which sets the label on the
// tile's lower edge.
constexpr double kSequenceLabelDrop = 56.0;
constexpr double kShotLabelDrop = 24.0;

inline bool SameFlags(const StripItem& a, const StripItem& b) {
    return a.hovered == b.hovered && a.playHovered == b.playHovered &&
           a.editHovered == b.editHovered && a.goToHovered == b.goToHovered &&
           a.exportHovered == b.exportHovered && a.dropBefore == b.dropBefore &&
           a.dropAfter == b.dropAfter;
}

} // namespace storyboardstrip

// Loops over a copy of the list, so an observer may add or remove observers while being notified;
// one removed during the round is still called and must stay alive until then. The values are
// passed on without forwarding, as a value moved into the first call would be spent for the next.
template <class... Args, class... Values>
void Storyboard::Notify(void (StoryboardObserver::*note)(Args...), Values&&... values) {
    const std::vector<StoryboardObserver*> observers = m_observers;
    for (StoryboardObserver* observer : observers)
        (observer->*note)(values...);
}

} // namespace Orbitra
