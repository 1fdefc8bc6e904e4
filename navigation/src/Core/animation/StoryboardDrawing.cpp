// The storyboard's strip drawn: title buttons, sequence and shot tiles, and the tooltip of what
// the pointer is over.

#include <string>

#include "StoryboardPrivate.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace storyboardstrip;

// There is one icon object for each texture, and a frame may draw it several times, so box and
// opacity are set anew before each render. A texture outside the strip's range or without an icon
// draws nothing.
void Storyboard::DrawIcon(int texture, const Box2& box, double opacity) {
    const int slot = texture - kFirstStripTexture;
    if (slot < 0 || slot >= static_cast<int>(m_icons.size()) || !m_icons[size_t(slot)])
        return;
    ResourceIcon2D* icon = m_icons[size_t(slot)].get();
    icon->SetBox(box);
    icon->SetOpacity(opacity);
    m_renderer->Render(icon);
}

// Null is allowed, so tiles without a thumbnail or label need no check by the caller. The icon's
// box is not touched here.
void Storyboard::DrawIcon(DynamicIcon2D* icon, double opacity) {
    if (!icon)
        return;
    icon->SetOpacity(opacity);
    m_renderer->Render(icon);
}

void Storyboard::DrawStrip() {
    const double ox = m_originX, oy = m_originY;
    // Boxes are given as center and half size: this one spans 512 by 256 from the strip's origin.
    DrawIcon(kPanelBackground, Box2(Vector2(ox + 256, oy + 128), Vector2(256, 128)));
    auto button = [&](int i) {
        // UpdateHover tests the pointer against the same box, so the two must be changed together.
        return Box2(Vector2(ox + kTitleButtonX[i], oy + 243), Vector2(8, 8));
    };
    // While paused the button shows as a pressed pause. Hovering replaces this with a highlight,
    // where playing and paused look the same.
    int play = m_playing ? kPauseButton : m_paused ? kPauseButtonPress : kPlayButton;
    if (m_titleHovered[kTitlePlay])
        play = m_playing || m_paused ? kPauseButtonHighlight : kPlayButtonHighlight;
    DrawIcon(play, button(kTitlePlay));
    DrawIcon(m_titleHovered[kTitleStop] ? kStopButtonHighlight : kStopButton, button(kTitleStop));
    const bool loopHover = m_titleHovered[kTitleLoop];
    DrawIcon(m_loop ? (loopHover ? kLoopButtonHighlight : kLoopButton)
                    : (loopHover ? kNoLoopButtonHighlight : kNoLoopButton),
             button(kTitleLoop));
    DrawIcon(m_titleHovered[kTitleExport] ? kRecordButtonHighlight : kRecordButton,
             button(kTitleExport));
    DrawIcon(m_titleHovered[kTitleImport] ? kImportButtonHighlight : kImportButton,
             button(kTitleImport));
    DrawIcon(m_titleHovered[kTitleClose] ? kCloseButtonHighlight : kCloseButton,
             button(kTitleClose));

    // The open sequence lies above its neighbours, which overlap towards it.
    StripItem* passedCopy = nullptr;
    if (m_openIndex < 0 || m_openIndex >= static_cast<int>(m_sequenceTiles.size())) {
        for (StripItem& tile : m_sequenceTiles)
            DrawSequenceTile(tile);
    } else {
        // Drawing closes in on the open tile from both sides: with five tiles and index 2 open the
        // order is 0, 1, 4, 3, 2. IsDrawnAbove relies on this order for hovering.
        const size_t open = size_t(m_openIndex);
        for (size_t i = 0; i < open; ++i)
            DrawSequenceTile(m_sequenceTiles[i]);
        for (size_t i = m_sequenceTiles.size() - 1; i > open; --i) {
            if (m_sequenceTiles[i].dragged) {
                // The copy that follows the pointer is held back until the shots are drawn too, so
                // that it passes over everything.
                passedCopy = &m_sequenceTiles[i];
                continue;
            }
            DrawSequenceTile(m_sequenceTiles[i]);
        }
        DrawSequenceTile(m_sequenceTiles[open]);
    }

    // The right edge stack from its outermost tile inwards, then the rest in order.
    for (size_t i = m_shotTiles.size(); i-- > 0;) {
        StripItem& tile = m_shotTiles[i];
        if (!tile.thumbnail || tile.dragged)
            continue;
        if (!tile.stackedRight)
            break;
        DrawShotTile(tile);
    }
    for (StripItem& tile : m_shotTiles)
        if (!tile.stackedRight)
            DrawShotTile(tile);
    if (passedCopy)
        DrawSequenceTile(*passedCopy);
}

void Storyboard::DrawSequenceTile(StripItem& tile) {
    // Both the copy under the pointer and the tile it was taken from are faded.
    const bool faded = tile.dragged || (tile.sequence && tile.sequence == m_draggedSequence);
    const double opacity = faded ? 0.4 : 1.0;
    const Vector2 c = tile.box.center;
    // Drawn before the thumbnail so that it lies behind the tile, and shifted 60 to the right of
    // its center.
    if (tile.openOrSelected && !tile.dragged)
        DrawIcon(kSequenceOpenBackground,
                 Box2(Vector2(c.x + 60, m_originY + 137), Vector2(128, 128)), opacity);
    DrawIcon(tile.thumbnail, opacity);
    // Highlights and buttons are held back while a tile is dragged or a row is scrolled. The tile
    // for a new sequence, which has no thumbnail, still lights up.
    const bool quiet = !m_draggedSequence && !m_dragging;
    if (tile.thumbnail)
        DrawIcon(tile.hovered && quiet ? kSlideHighlight : kSlideNormal, tile.box, opacity);
    else
        DrawIcon(tile.hovered ? kNewSlideHighlight : kNewSlide, tile.box, opacity);
    if (tile.hovered && tile.thumbnail && quiet) {
        const bool plays = m_playing && tile.sequence == m_playedSequence;
        if (plays)
            DrawIcon(tile.playHovered ? kSequencePauseHighlight : kSequencePause, tile.box,
                     opacity);
        else
            DrawIcon(tile.playHovered ? kSequencePlayHighlight : kSequencePlay, tile.box, opacity);
        DrawIcon(tile.goToHovered ? kSequenceTargetHighlight : kSequenceTarget, tile.box, opacity);
        DrawIcon(tile.exportHovered ? kSequenceRecordHighlight : kSequenceRecord, tile.box,
                 opacity);
    }
    // The label stays fully opaque even on a faded tile; a shot's label fades with its tile.
    DrawIcon(tile.label, 1.0);
    // FindDropPlace sets these flags. The bar is 8 wide and sits 67 from the tile's center, on the
    // side where the dragged sequence would land.
    if (m_draggedSequence && !tile.dragged) {
        if (tile.dropBefore)
            DrawIcon(kSetBar, Box2(Vector2(c.x - 67, c.y), Vector2(4, 128)));
        if (tile.dropAfter)
            DrawIcon(kSetBar, Box2(Vector2(c.x + 67, c.y), Vector2(4, 128)));
    }
}

void Storyboard::DrawShotTile(StripItem& tile) {
    const bool faded = tile.dragged || (tile.shot && tile.shot == m_draggedShot);
    const double opacity = faded ? 0.4 : 1.0;
    const Vector2 c = tile.box.center;
    DrawIcon(tile.thumbnail, opacity);
    const bool current = tile.shot && tile.shot == m_currentShot;
    // The selection is marked only while the shot editor is shown, but the current shot is marked
    // regardless.
    const bool marked = (m_editor && m_editor->IsShown() && tile.openOrSelected) || current;
    const bool quiet = !m_draggedShot && !m_dragging;
    int frame;
    // A marked tile lights up under the pointer even during a drag, unlike the other two kinds.
    if (marked)
        frame = tile.hovered ? kOverlayItemSelectHighlight : kOverlayItemSelect;
    else if (tile.thumbnail)
        frame = tile.hovered && quiet ? kOverlayItemHighlight : kOverlayItem;
    else
        frame = tile.hovered && quiet ? kNewLittleSlideHighlight : kNewLittleSlide;
    DrawIcon(frame, tile.box, opacity);
    if (tile.hovered && tile.thumbnail && quiet) {
        if (current)
            DrawIcon(tile.playHovered ? kShotPauseHighlight : kShotPause, tile.box, opacity);
        else
            DrawIcon(tile.playHovered ? kShotPlayHighlight : kShotPlay, tile.box, opacity);
        DrawIcon(tile.editHovered ? kShotEditHover : kShotEdit, tile.box, opacity);
        DrawIcon(tile.goToHovered ? kShotTargetHighlight : kShotTarget, tile.box, opacity);
    }
    DrawIcon(tile.label, opacity);
    // Same scheme as for sequences, with a bar of half the height 35 from the center.
    if (m_draggedShot && !tile.dragged) {
        if (tile.dropBefore)
            DrawIcon(kShotBar, Box2(Vector2(c.x - 35, c.y), Vector2(4, 64)));
        if (tile.dropAfter)
            DrawIcon(kShotBar, Box2(Vector2(c.x + 35, c.y), Vector2(4, 64)));
    }
}

// The first match wins, in the order title buttons, sequence tiles, shot tiles. Within a tile its
// buttons come before its name. The text is empty while the strip is hidden, the texts are not
// loaded or a tile is being dragged.
std::wstring Storyboard::GetTooltipText() const {
    if (!m_visible || !m_tooltipsLoaded || TileDragRuns())
        return std::wstring();
    const auto& t = m_tooltips;
    // While paused the tip is the one for playing, since a press then resumes.
    if (m_titleHovered[kTitlePlay])
        return m_playing ? t[kTipPause] : t[kTipPlayStory];
    if (m_titleHovered[kTitleStop])
        return t[kTipStop];
    if (m_titleHovered[kTitleLoop])
        return m_loop ? t[kTipLoopOff] : t[kTipLoopOn];
    if (m_titleHovered[kTitleExport])
        return t[kTipExport];
    if (m_titleHovered[kTitleImport])
        return t[kTipImport];
    if (m_titleHovered[kTitleClose])
        return t[kTipClose];
    for (const StripItem& tile : m_sequenceTiles) {
        if (!tile.hovered)
            continue;
        // A tile without a sequence is the one that creates a new sequence; the shot row follows
        // the same rule.
        if (!tile.sequence)
            return t[kTipNewSequence];
        if (tile.playHovered)
            return m_playing && m_playedSequence == tile.sequence ? t[kTipPause]
                                                                  : t[kTipPlaySequence];
        if (tile.goToHovered)
            return t[kTipGoTo];
        if (tile.exportHovered)
            return t[kTipExportSequence];
        return tile.sequence->name;
    }
    for (const StripItem& tile : m_shotTiles) {
        if (!tile.hovered)
            continue;
        if (!tile.shot)
            return t[kTipNewShot];
        if (tile.playHovered)
            return m_playing && tile.shot == m_currentShot ? t[kTipPause] : t[kTipPlayShot];
        if (tile.editHovered)
            return t[kTipEdit];
        if (tile.goToHovered)
            return t[kTipGoTo];
        return tile.shot->name;
    }
    return std::wstring();
}

} // namespace Orbitra
