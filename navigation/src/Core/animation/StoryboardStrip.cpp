// The storyboard's strip: the caches of its pictures and labels, its state (shown, presentation
// mode, place and size) and the layout of its sequence and shot tiles.

#include <algorithm>
#include <map>
#include <memory>

#include "StoryboardPrivate.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace storyboardstrip;

// ---- the strip: caches -------------------------------------------------------------------

void Storyboard::MakeStripIcons() {
    m_icons.clear();
    for (int id = kFirstStripTexture; id <= kLastStripTexture; ++id)
        m_icons.push_back(id == kUnusedStripTexture ? nullptr
                                                    : std::make_unique<ResourceIcon2D>(id));
}

// Serves the label caches as well as the thumbnails. Erasing the entry makes the next layout
// create a new icon. Tiles laid out earlier still hold the old pointer, so a new layout must come
// before they are drawn again.
void Storyboard::DropThumbnail(std::map<const void*, DynamicIcon2D*>& cache, const void* key) {
    auto it = cache.find(key);
    if (it == cache.end())
        return;
    if (it->second && m_renderer)
        m_renderer->DestroyIcon(it->second);
    cache.erase(it);
}

void Storyboard::ForgetSequenceThumbnail(Sequence* sequence) {
    DropThumbnail(m_sequenceThumbnails, sequence);
}

void Storyboard::ForgetSequenceLabel(Sequence* sequence) {
    DropThumbnail(m_sequenceLabels, sequence);
}

// Renews the shot's picture and label at once, but only drops those of the sequence, which the
// next layout makes again. The sequence's picture shows its first shot, so it goes only when that
// shot has changed. Relayout comes last because existing tiles point to the destroyed icons.
void Storyboard::UpdateShotThumbnail(Sequence* sequence, ShotData* shot) {
    if (!shot)
        return;
    DropThumbnail(m_shotThumbnails, shot);
    if (m_renderer)
        m_shotThumbnails[shot] =
            m_renderer->CreateSceneScreenshot(kThumbnailWidth, kThumbnailHeight, shot->camera);
    if (sequence && sequence->FirstShot() == shot)
        ForgetSequenceThumbnail(sequence);
    DropThumbnail(m_shotLabels, shot);
    if (m_renderer)
        m_shotLabels[shot] = m_renderer->CreateTextLabel(shot->name.c_str(), 10.0f, 64, 16);
    if (sequence)
        ForgetSequenceLabel(sequence);
    Relayout();
}

// Looks in the cache only; a shot not yet pictured gives null and no picture is made.
DynamicIcon2D* Storyboard::ShotThumbnail(ShotData* shot) const {
    const auto it = m_shotThumbnails.find(shot);
    return it == m_shotThumbnails.end() ? nullptr : it->second;
}

ShotData* Storyboard::SelectedShot(Sequence* sequence) const {
    const auto it = m_selectedShot.find(sequence);
    return it == m_selectedShot.end() ? nullptr : it->second;
}

Sequence* Storyboard::OpenSequence(Story* story) const {
    const auto it = m_openSequence.find(story);
    return it == m_openSequence.end() ? nullptr : it->second;
}

// ---- the strip: state --------------------------------------------------------------------

void Storyboard::SetVisible(bool visible) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_pointerOverStrip = false;
    if (visible) {
        const bool laidOut = LayoutStrip();
        // UpdateHover stands first so that it runs even when the layout has changed; the other way
        // round it would be skipped.
        if ((UpdateHover() || laidOut) && m_operations)
            m_operations->RequestApplicationUpdate();
    }
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    if (!visible && m_editor)
        m_editor->SetShot(nullptr, nullptr, false, false);
    if (visible)
        Notify(&StoryboardObserver::OnShown, m_presentationMode);
    else
        Notify(&StoryboardObserver::OnHidden);
    if (!m_renderer)
        return;
    // References are taken on showing and given back on hiding. The early return above keeps the
    // two in balance, since a repeated call with the same value changes none.
    for (int id = kFirstStripTexture; id <= kLastStripTexture; ++id)
        m_renderer->SetTextureReference(id, visible);
    for (int id = kFirstMessageTexture; id <= kLastMessageTexture; ++id)
        m_renderer->SetTextureReference(id, visible);
    m_renderer->UpdateResources();
}

void Storyboard::SetPresentationMode(int mode) {
    if (mode == m_presentationMode)
        return;
    m_presentationMode = mode;
    // Comes after the mode is stored, because the layout leaves out the tiles for a new sequence
    // and a new shot in mode 1.
    Relayout();
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    if (mode == 1)
        CloseShotEditor();
    if (m_visible)
        Notify(&StoryboardObserver::OnPresentationModeChanged, mode);
}

// The origin is stored with a margin of 15, and the comparison allows for it. LayoutStory adds
// another 15, so with panel origin 0 and no scroll the first tile's left edge is at 30.
void Storyboard::SetPanelOrigin(int x, int y) {
    if (x + 15 == m_originX && y + 15 == m_originY)
        return;
    m_originX = x + 15;
    m_originY = y + 15;
    Relayout();
}

void Storyboard::Resize(int width, int height) {
    m_viewWidth = width;
    m_viewHeight = height;
    // Only drops the tiles. Render lays them out for the new size, as LayoutStrip rebuilds
    // whenever the sequence tiles are empty.
    DropSequenceTiles();
    if (m_visible && m_operations)
        m_operations->RequestApplicationUpdate();
}

void Storyboard::DropSequenceTiles() {
    m_sequenceTiles.clear();
}

void Storyboard::Relayout() {
    DropSequenceTiles();
    Refresh();
}

void Storyboard::Refresh() {
    if (!m_visible)
        return;
    // Both results are fetched before they are combined, so the hover state is updated whether or
    // not the layout changed.
    const bool laidOut = LayoutStrip();
    const bool hover = UpdateHover();
    if ((laidOut || hover) && m_operations)
        m_operations->RequestApplicationUpdate();
}

// ---- the strip: layout -------------------------------------------------------------------

bool Storyboard::LayoutStrip() {
    // While a tile is dragged the strip is laid out on each call, because the copy has to follow
    // the pointer. Otherwise existing tiles are kept and false is returned.
    if (TileDragRuns())
        DropSequenceTiles();
    if (!m_sequenceTiles.empty())
        return false;
    m_shotTiles.clear();
    // Without this reset a copy from an earlier drag could be added to the new rows.
    m_haveSequenceCopy = m_haveShotCopy = false;
    bool changed = false;
    for (Story* story : m_stories)
        changed = LayoutStory(story) || changed;
    return changed;
}

bool Storyboard::LayoutStory(Story* story) {
    const int n = static_cast<int>(story->SequenceCount());
    const double ox = m_originX, oy = m_originY, w = m_viewWidth;
    // Here x is a tile's left edge, unlike the shot row, which works with centres.
    const double start = m_sequenceScroll + ox + 15.0, y = oy + 15.0;
    m_openIndex = -1;
    int left = 0, right = 0;
    double lastX = start;
    bool changed = false;
    for (int j = 0; j < n; ++j) {
        const double natural = start + kSequencePitch * j;
        // Tiles scrolled past an edge pile up there, 5 apart, instead of leaving the view. With
        // m_originX 15 and scroll -300 the natural places are -270, -136, -2 and 132: the first
        // three are put at 30, 35 and 40, and the fourth stays at 132. On the left the offset
        // stops growing after four steps.
        const double leftEdge = ox + 15.0 + 5.0 * std::min(left, 4);
        const double rightEdge = w - 160.0 - 5.0 * std::min(n - j, 5);
        double x = natural;
        int side = kNotStacked;
        if (natural <= leftEdge) {
            x = leftEdge;
            ++left;
            side = kStackedLeft;
        } else if (natural > rightEdge) {
            ++right;
            // In a narrow view the right edge could fall left of the left pile; the maximum keeps
            // the tile within the strip.
            x = std::max(rightEdge, ox + 15.0 + 5.0 * std::min(right, 5));
            side = kStackedRight;
        }
        // Noted before the call, since LayoutSequenceTile adds exactly one tile to this row and it
        // lands at this index.
        const size_t index = m_sequenceTiles.size();
        changed = LayoutSequenceTile(story, story->SequenceAt(unsigned(j)), side, x, y) || changed;
        if (m_sequenceTiles[index].openOrSelected)
            m_openIndex = static_cast<int>(index);
        lastX = x;
    }
    // The tile without a sequence stands for a new one and follows the last tile where it was
    // really placed, piled or not. In an empty story it takes the scrolled start, held between the
    // strip's left edge and 32 short of the view's right.
    if (m_presentationMode != 1) {
        double x = lastX + kSequencePitch;
        if (n == 0)
            x = std::min(std::max(start, ox + 15.0), w - 32.0);
        StripItem tile;
        tile.story = story;
        tile.box = Box2(Vector2(x + kSequenceTileHalf, y + kSequenceTileHalf),
                        Vector2(kSequenceTileHalf, kSequenceTileHalf));
        m_sequenceTiles.push_back(tile);
        changed = true;
    }
    if (m_draggedSequence && m_haveSequenceCopy) {
        m_sequenceTiles.push_back(m_sequenceCopy);
        changed = true;
    }
    return changed;
}

// The copy needs its own icons: PlaceTileIcons moves an icon by setting its box, and with shared
// icons the original tile's picture would jump to the pointer. The unique pointers own the clones,
// and the copy holds plain pointers to them, valid until the next reset.
StripItem Storyboard::DraggedCopy(const StripItem& tile, std::unique_ptr<DynamicIcon2D>& thumbnail,
                                  std::unique_ptr<DynamicIcon2D>& label, double labelDrop) const {
    StripItem copy = tile;
    copy.dragged = true;
    copy.hovered = copy.playHovered = copy.editHovered = copy.goToHovered = false;
    copy.exportHovered = copy.dropBefore = copy.dropAfter = copy.menuTarget = false;
    copy.stackedLeft = copy.stackedRight = false;
    copy.box.center = Vector2(m_mouseX, m_mouseY);
    thumbnail.reset(tile.thumbnail ? new DynamicIcon2D(*tile.thumbnail) : nullptr);
    label.reset(tile.label ? new DynamicIcon2D(*tile.label) : nullptr);
    copy.thumbnail = thumbnail.get();
    copy.label = label.get();
    PlaceTileIcons(copy, labelDrop);
    return copy;
}

void Storyboard::PlaceSequenceIcons(StripItem& tile) {
    Sequence* sequence = tile.sequence;
    if (m_renderer) {
        auto thumbnail = m_sequenceThumbnails.find(sequence);
        // A sequence without shots gets no picture and no cache entry, so a later layout tries
        // again once it has a first shot.
        if (thumbnail == m_sequenceThumbnails.end() && sequence->FirstShot())
            thumbnail =
                m_sequenceThumbnails
                    .emplace(sequence, m_renderer->CreateSceneScreenshot(
                                           kSequenceThumbnailWidth, kSequenceThumbnailHeight,
                                           sequence->FirstShot()->camera))
                    .first;
        if (thumbnail != m_sequenceThumbnails.end())
            tile.thumbnail = thumbnail->second;
        auto label = m_sequenceLabels.find(sequence);
        if (label == m_sequenceLabels.end())
            label = m_sequenceLabels
                        .emplace(sequence, m_renderer->CreateTextLabel(sequence->name.c_str(),
                                                                       10.0f, 128, 16))
                        .first;
        tile.label = label->second;
    }
    PlaceTileIcons(tile, kSequenceLabelDrop);
}

void Storyboard::PlaceShotIcons(StripItem& tile) {
    ShotData* shot = tile.shot;
    if (m_renderer) {
        auto thumbnail = m_shotThumbnails.find(shot);
        if (thumbnail == m_shotThumbnails.end())
            thumbnail = m_shotThumbnails
                            .emplace(shot, m_renderer->CreateSceneScreenshot(
                                               kThumbnailWidth, kThumbnailHeight, shot->camera))
                            .first;
        tile.thumbnail = thumbnail->second;
        auto label = m_shotLabels.find(shot);
        if (label == m_shotLabels.end())
            label =
                m_shotLabels
                    .emplace(shot, m_renderer->CreateTextLabel(shot->name.c_str(), 10.0f, 64, 16))
                    .first;
        tile.label = label->second;
    }
    PlaceTileIcons(tile, kShotLabelDrop);
}

bool Storyboard::LayoutSequenceTile(Story* story, Sequence* sequence, int side, double x,
                                    double y) {
    StripItem tile;
    tile.sequence = sequence;
    tile.story = story;
    tile.box = Box2(Vector2(x + kSequenceTileHalf, y + kSequenceTileHalf),
                    Vector2(kSequenceTileHalf, kSequenceTileHalf));
    tile.openOrSelected = sequence && OpenSequence(story) == sequence;
    tile.stackedLeft = side == kStackedLeft;
    tile.stackedRight = side == kStackedRight;
    // Has to precede the dragged copy below, which clones the icons set here.
    if (sequence)
        PlaceSequenceIcons(tile);
    if (sequence && sequence == m_draggedSequence) {
        m_sequenceCopy = DraggedCopy(tile, m_draggedSequenceThumbnail, m_draggedSequenceLabel,
                                     kSequenceLabelDrop);
        m_haveSequenceCopy = true;
    }
    m_sequenceTiles.push_back(tile);
    // Just the open sequence goes on to lay out its row of shots; being open implies that the
    // sequence is not null.
    if (!tile.openOrSelected)
        return true;

    const double w = m_viewWidth;
    const int m = static_cast<int>(sequence->ShotCount());
    // Centre of the shot row, above the sequence tile: the tile spans y to y + 128, the shots y +
    // 135 to y + 199.
    const double cy = y + 33.0 + kSequencePitch;
    double natural = m_shotScroll + x + 33.0;
    m_shotsLeft = m_shotsRight = 0;
    for (int i = 0; i < m; ++i) {
        StripItem shotTile;
        shotTile.sequence = sequence;
        shotTile.story = story;
        shotTile.shot = sequence->ShotAt(unsigned(i));
        // The left limit is x + 32 plus 3 for each shot already piled there. An unscrolled first
        // shot at x + 33 is thus just clear of the pile.
        const double left = tile.box.center.x + 3.0 * m_shotsLeft - kShotTileHalf;
        // The right limit moves 3 further for each shot: in a view 1000 wide with 10 shots it is
        // 903 for the first and 930 for the last.
        const double right = w - 67.0 + 3.0 * i - 3.0 * m;
        double cx = natural;
        if (natural < left) {
            cx = left;
            shotTile.stackedLeft = true;
            ++m_shotsLeft;
        } else if (natural > right) {
            ++m_shotsRight;
            cx = std::max(left + 3.0 * m_shotsRight, right);
            shotTile.stackedRight = true;
        }
        shotTile.box = Box2(Vector2(cx, cy), Vector2(kShotTileHalf, kShotTileHalf));
        PlaceShotIcons(shotTile);
        shotTile.openOrSelected = SelectedShot(sequence) == shotTile.shot;
        if (shotTile.shot == m_draggedShot) {
            m_shotCopy =
                DraggedCopy(shotTile, m_draggedShotThumbnail, m_draggedShotLabel, kShotLabelDrop);
            m_haveShotCopy = true;
        }
        m_shotTiles.push_back(shotTile);
        // Advances from the natural place even when the shot was piled up, so the tile for a new
        // shot below stands after the unpiled row and is not held at an edge.
        natural += kShotPitch;
    }
    if (m_draggedShot && m_haveShotCopy)
        m_shotTiles.push_back(m_shotCopy);
    if (m_presentationMode != 1) {
        StripItem newShot;
        newShot.sequence = sequence;
        newShot.story = story;
        newShot.box = Box2(Vector2(natural, cy), Vector2(kShotTileHalf, kShotTileHalf));
        m_shotTiles.push_back(newShot);
    }
    return true;
}

} // namespace Orbitra
