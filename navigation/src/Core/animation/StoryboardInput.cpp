// The storyboard's pointer and keys: what the pointer hovers, clicks on tiles and title buttons,
// dragging and dropping tiles, scrolling the rows, the keys and the context menus.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "StoryboardPrivate.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/WalkRecorder.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace storyboardstrip;

namespace {

// Navigation key codes the storyboard reacts to.
constexpr int kKeyControl = 1;
constexpr int kKeyDelete = 7;
constexpr int kKeyEscape = 8;
constexpr int kKeySpace = 12;

} // namespace

// ---- the strip: hover --------------------------------------------------------------------

bool Storyboard::IsDrawnAbove(const std::vector<StripItem>& row, size_t a, bool shotRow) const {
    // Tells whether tile a covers its right neighbour, following the order in DrawStrip. From the
    // open tile onwards each covers the next; before it the next one covers. With index 2 open,
    // tile 1 lies under 2, and 2 lies over 3.
    if (!shotRow)
        return m_openIndex >= 0 && static_cast<int>(a) >= m_openIndex;
    // The right stack is drawn first and from its outer end, so a stacked tile covers a neighbour
    // that belongs to the right stack. Within the left stack the later tile is on top.
    const bool nextRight = a + 1 < row.size() && row[a + 1].stackedRight;
    if (row[a].stackedLeft)
        return nextRight;
    if (row[a].stackedRight)
        return nextRight;
    return true;
}

void Storyboard::FindDropPlace(std::vector<StripItem>& row, bool shotRow) {
    for (StripItem& tile : row)
        tile.dropBefore = tile.dropAfter = false;
    // Both kinds of target are compared as plain addresses, which lets one routine serve both
    // rows.
    const void* dragged = shotRow ? static_cast<const void*>(m_draggedShot)
                                  : static_cast<const void*>(m_draggedSequence);
    const Vector2 p(m_mouseX, m_mouseY);
    const double w = shotRow ? 2.0 * kShotTileHalf : 2.0 * kSequenceTileHalf;
    // The row without the copy that follows the pointer.
    std::vector<size_t> tiles;
    for (size_t k = 0; k < row.size(); ++k)
        if (!row[k].dragged)
            tiles.push_back(k);
    for (size_t i = 0; i < tiles.size(); ++i) {
        StripItem& tile = row[tiles[i]];
        // The zone is centered on the gap before the tile: for a width of 64 it lies 35 to the
        // left of the tile's center. It reaches one more tile width above and below, so the
        // pointer need not stay exactly in the row.
        const Box2 drop(Vector2(tile.box.center.x - (w / 2 + 3), tile.box.center.y),
                        Vector2(tile.box.halfSize.x, tile.box.halfSize.y + w));
        if (!drop.Contains(p))
            continue;
        StripItem* previous = i > 0 ? &row[tiles[i - 1]] : nullptr;
        // Nothing can be dropped between two tiles of the same stack.
        if (previous && ((tile.stackedLeft && previous->stackedLeft) ||
                         (tile.stackedRight && previous->stackedRight)))
            continue;
        const bool last = i + 1 == tiles.size();
        // A drop right before or right after the dragged tile's own place would change nothing:
        // dragging B in A B C, the gaps on both sides of B show no marker. For the last tile of
        // the shot row only the tile before it is compared.
        bool nothing;
        if (shotRow && last)
            nothing = i >= 2 && TargetOf(*previous, true) == dragged;
        else
            nothing = TargetOf(tile, shotRow) == dragged ||
                      (previous && TargetOf(*previous, shotRow) == dragged);
        if (nothing) {
            for (StripItem& t : row)
                t.dropBefore = t.dropAfter = false;
            return;
        }
        // The same gap can be marked on either neighbour. The one drawn on top gets the flag,
        // because a bar on the covered tile would be hidden. IsDrawnAbove needs the index in the
        // row, hence tiles[i - 1].
        if (previous && !last && IsDrawnAbove(row, tiles[i - 1], shotRow))
            previous->dropAfter = true;
        else
            tile.dropBefore = true;
        return;
    }
}

// Recomputes the hover flags from the stored pointer position and returns whether anything differs
// from before. It also sets m_pointerOverStrip, on which MouseDown and OpenContextMenu depend.
bool Storyboard::UpdateHover() {
    const Vector2 p(m_mouseX, m_mouseY);
    const double ox = m_originX, oy = m_originY;
    bool changed = false;
    bool over = false;
    for (int i = 0; i < 6; ++i) {
        const Box2 box(Vector2(ox + kTitleButtonX[i], oy + 243), Vector2(8, 8));
        const bool hovered = box.Contains(p);
        changed = changed || hovered != m_titleHovered[size_t(i)];
        m_titleHovered[size_t(i)] = hovered;
    }
    // The title bar counts as part of the strip between its buttons too.
    if (Box2(Vector2(ox + 100, oy + 243), Vector2(133, 16)).Contains(p))
        over = true;
    for (const bool shotRow : {false, true}) {
        std::vector<StripItem>& row = shotRow ? m_shotTiles : m_sequenceTiles;
        // The old flags are copied because the loop clears them before they can be compared.
        const std::vector<StripItem> before = row;
        bool anyHovered = false;
        for (size_t k = 0; k < row.size(); ++k) {
            StripItem& tile = row[k];
            tile.hovered = tile.playHovered = tile.editHovered = false;
            tile.goToHovered = tile.exportHovered = false;
            Box2 hit = tile.box;
            if (!TargetOf(tile, shotRow)) {
                // A tile that creates something new reacts only in its left quarter: centered at
                // 100 with half width 32 it spans 68 to 132, and the hit box becomes 68 to 84.
                hit.center.x -= 0.75 * hit.halfSize.x;
                hit.halfSize.x *= 0.25;
            }
            if (hit.Contains(p)) {
                over = true;
                // Where tiles overlap, the one on top takes the hover. A tile gives way when its
                // right neighbour also contains the pointer and is not covered by it, and at most
                // one tile in a row is hovered.
                if (!anyHovered && (k + 1 == row.size() || !row[k + 1].box.Contains(p) ||
                                    IsDrawnAbove(row, k, shotRow))) {
                    tile.hovered = true;
                    anyHovered = true;
                }
                if (tile.hovered || TileDragRuns()) {
                    if (shotRow) {
                        tile.playHovered = OnButton(tile, kShotPlayButton, p);
                        tile.editHovered = OnButton(tile, kShotEditButton, p);
                        tile.goToHovered = OnButton(tile, kShotGoToButton, p);
                    } else {
                        tile.playHovered = OnButton(tile, kSequencePlayButton, p);
                        tile.goToHovered = OnButton(tile, kSequenceGoToButton, p);
                        tile.exportHovered = OnButton(tile, kSequenceExportButton, p);
                    }
                }
            }
            // A margin of 6 around each tile still counts as the strip, though it does not hover
            // the tile.
            const Box2 near(tile.box.center,
                            Vector2(tile.box.halfSize.x + 6, tile.box.halfSize.y + 6));
            if (near.Contains(p))
                over = true;
        }
        // The drop markers are set before the comparison so that it sees the tiles in their final
        // state.
        if (shotRow ? m_draggedShot != nullptr : m_draggedSequence != nullptr)
            FindDropPlace(row, shotRow);
        for (size_t k = 0; k < row.size() && !changed; ++k)
            changed = k >= before.size() || !SameFlags(row[k], before[k]);
    }
    changed = changed || over != m_pointerOverStrip;
    m_pointerOverStrip = over;
    return changed;
}

// The result is also null when the hovered tile is the one for a new sequence.
Sequence* Storyboard::HoveredSequence() const {
    for (const StripItem& tile : m_sequenceTiles)
        if (tile.hovered)
            return tile.sequence;
    return nullptr;
}

ShotData* Storyboard::HoveredShot() const {
    for (const StripItem& tile : m_shotTiles)
        if (tile.hovered)
            return tile.shot;
    return nullptr;
}

// The target was fixed by OpenContextMenu, so it still holds once the pointer has moved from the
// tile to the menu.
ShotData* Storyboard::MenuShot() const {
    for (const StripItem& tile : m_shotTiles)
        if (tile.menuTarget)
            return tile.shot;
    return nullptr;
}

// The index counts tiles in the strip, and -1 means that no sequence was the menu's target.
int Storyboard::MenuSequenceIndex() const {
    for (size_t i = 0; i < m_sequenceTiles.size(); ++i)
        if (m_sequenceTiles[i].menuTarget)
            return static_cast<int>(i);
    return -1;
}

// ---- the strip: input --------------------------------------------------------------------

void Storyboard::Command(int code) {
    // The handlers below send the code before they act, so observers hear of a command while the
    // old state still holds.
    Notify(&StoryboardObserver::OnCommand, code);
}

bool Storyboard::ClickTiles() {
    // MouseDown calls this with m_pressed set and MouseUp after clearing it, so a press only
    // reports whether a new layout is wanted and the release carries out the action.
    const bool act = !m_pressed;
    const bool idle = Idle();
    bool changed = false;
    // What was hit is copied out first: every action may lay the strip out anew.
    const StripItem* hovered = nullptr;
    for (const StripItem& tile : m_sequenceTiles) {
        if (tile.hovered && !hovered)
            hovered = &tile;
        else if (!tile.hovered && tile.sequence && OpenSequence(tile.story) == tile.sequence)
            changed = true;
    }
    StripItem sequenceTile;
    const bool haveSequenceTile = hovered != nullptr;
    if (hovered)
        sequenceTile = *hovered;
    hovered = nullptr;
    for (const StripItem& tile : m_shotTiles) {
        if (tile.hovered && !hovered)
            hovered = &tile;
        else if (!tile.hovered && tile.shot && tile.openOrSelected)
            changed = true;
    }
    StripItem shotTile;
    const bool haveShotTile = hovered != nullptr;
    if (hovered)
        shotTile = *hovered;

    if (haveSequenceTile) {
        changed = true;
        ClickSequenceTile(sequenceTile, act, idle);
    }
    if (haveShotTile) {
        changed = true;
        ClickShotTile(shotTile, act, idle);
    }
    return changed;
}

// A click on a sequence tile: a new sequence, play or pause, go to, export, or open and close.
void Storyboard::ClickSequenceTile(const StripItem& sequenceTile, bool act, bool idle) {
    Sequence* sequence = sequenceTile.sequence;
    if (!sequence) {
        if (act && idle)
            NewSequence();
    } else if (sequenceTile.playHovered && !m_previewing) {
        if (act) {
            // The button pauses this sequence if it is the one playing, resumes it if it is the
            // one paused, and otherwise plays it, whatever else was playing or paused.
            if (m_playing && m_playedSequence == sequence) {
                Command(11);
                PausePlayback();
            } else if (m_paused && m_savedSequence == sequence) {
                Command(12);
                ResumePlayback();
            } else {
                Command(10);
                PlaySequence(sequence);
            }
        }
    } else if (sequenceTile.goToHovered && idle) {
        if (act) {
            Command(14);
            GoToSequence(sequence);
        }
    } else if (sequenceTile.exportHovered && idle) {
        if (act) {
            Command(15);
            RequestSequenceExport(sequence);
        }
    } else if (idle && act) {
        // Clicking the body of the tile toggles it: the open sequence closes, another one replaces
        // it as the story's open sequence. The shot row of a newly opened sequence starts
        // unscrolled.
        ShotData* selected = SelectedShot(sequence);
        if (OpenSequence(sequenceTile.story) == sequence) {
            Command(17);
            m_openSequence.erase(sequenceTile.story);
            m_openIndex = -1;
        } else {
            Command(16);
            m_openSequence[sequenceTile.story] = sequence;
            m_shotScroll = 0;
        }
        if (selected && m_editor)
            m_editor->SetShot(sequence, selected, false, false);
    }
}

// A click on a shot tile: a new shot, edit, go to, select, or play and pause.
void Storyboard::ClickShotTile(const StripItem& shotTile, bool act, bool idle) {
    ShotData* shot = shotTile.shot;
    Sequence* sequence = shotTile.sequence;
    if (!shot) {
        if (act && idle) {
            Command(18);
            NewShot(sequence, false);
        }
    } else if (!shotTile.playHovered || m_previewing) {
        if (shotTile.editHovered && idle) {
            if (act) {
                Command(22);
                EditShot(shot);
            }
        } else if (shotTile.goToHovered && idle) {
            if (act) {
                Command(23);
                GoToShot(shot);
            }
        } else if (SelectedShot(sequence) != shot && idle && act) {
            Command(24);
            m_selectedShot[sequence] = shot;
            if (m_editor)
                m_editor->SetShot(sequence, shot, false, false);
        }
    } else if (act) {
        // Same three cases as for a sequence, compared by the current shot and the one saved at
        // the pause.
        if (m_playing && m_currentShot == shot) {
            Command(20);
            PausePlayback();
        } else if (m_paused && m_savedShot == shot) {
            Command(21);
            ResumePlayback();
        } else {
            Command(19);
            PlaySingleShot(shot);
        }
    }
}

void Storyboard::ClampScroll() {
    Story* story = FirstStory();
    const int n = story ? static_cast<int>(story->SequenceCount()) : 0;
    int low = 0, high = m_viewWidth - 32;
    if (n >= 1) {
        // With three sequences the lower limit is 5 * 2 - 134 * 2 = -258, and in a view 1000 wide
        // the upper limit is 1000 - 160 - 12 = 828.
        low = 5 * std::min(n - 1, 4) - 134 * (n - 1);
        high = m_viewWidth - 160 - 6 * (n - 1);
    }
    // The lower limit is applied last and so wins when a narrow view makes the two limits cross.
    const int clamped = std::max(low, std::min(m_sequenceScroll, high));
    if (clamped == m_sequenceScroll)
        return;
    m_sequenceScroll = clamped;
    Relayout();
}

void Storyboard::DropDragged() {
    if (m_draggedShot) {
        ShotData* dragged = m_draggedShot;
        bool found = false;
        ShotData* before = nullptr;
        // Looks for the marker left by FindDropPlace. A marker before a tile names that tile's
        // shot; one after it names the next tile that is not the dragged copy. The target stays
        // null if no such tile follows or it has no shot, which Sequence::MoveShot takes as the
        // end.
        for (size_t k = 0; k < m_shotTiles.size() && !found; ++k) {
            const StripItem& tile = m_shotTiles[k];
            if (tile.dragged)
                continue;
            if (tile.dropBefore) {
                found = true;
                before = tile.shot;
            } else if (tile.dropAfter) {
                found = true;
                for (size_t next = k + 1; next < m_shotTiles.size(); ++next) {
                    if (!m_shotTiles[next].dragged) {
                        before = m_shotTiles[next].shot;
                        break;
                    }
                }
            }
        }
        // Cleared before the move, so that whatever the move sets off already finds the drag
        // finished.
        m_draggedShot = nullptr;
        if (found)
            MoveShot(dragged, before);
        DropSequenceTiles();
    }
    if (m_draggedSequence) {
        Sequence* dragged = m_draggedSequence;
        bool found = false;
        Sequence* before = nullptr;
        for (size_t k = 0; k < m_sequenceTiles.size() && !found; ++k) {
            const StripItem& tile = m_sequenceTiles[k];
            if (tile.dragged)
                continue;
            if (tile.dropBefore) {
                found = true;
                before = tile.sequence;
            } else if (tile.dropAfter) {
                found = true;
                for (size_t next = k + 1; next < m_sequenceTiles.size(); ++next) {
                    if (!m_sequenceTiles[next].dragged) {
                        before = m_sequenceTiles[next].sequence;
                        break;
                    }
                }
            }
        }
        m_draggedSequence = nullptr;
        if (found)
            MoveSequence(dragged, before);
        DropSequenceTiles();
    }
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
}

bool Storyboard::MouseMove(int x, int y) {
    if (m_recorder)
        return m_recorder->MouseMove(x, y);
    if (!m_visible)
        return false;
    const int dx = x - m_mouseX;
    m_mouseX = x;
    m_mouseY = y;
    // A press becomes a drag only beyond 3 pixels: an offset of 2 and 2 is about 2.83 and remains
    // a click, 3 and 1 is about 3.16 and starts a drag.
    if (m_pressed && !m_dragging) {
        const double ex = x - m_pressX, ey = y - m_pressY;
        if (std::sqrt(ex * ex + ey * ey) > 3.0)
            m_dragging = true;
    }
    // Without the modifier a drag scrolls the row in which it began; with it the drag carries a
    // tile and the rows stay put.
    if (m_dragging && !m_modifier) {
        const int sequenceScroll = m_sequenceScroll, shotScroll = m_shotScroll;
        if (m_pressInSequenceRow) {
            m_sequenceScroll += dx;
            // The shot row keeps its place while the sequences move left.
            if (dx < 0)
                m_shotScroll -= dx;
        } else if ((dx < 0 && m_shotsRight > 0) || (dx > 0 && m_shotsLeft > 0)) {
            m_shotScroll += dx;
        }
        if (sequenceScroll != m_sequenceScroll || shotScroll != m_shotScroll)
            DropSequenceTiles();
        // The shot row cannot scroll past 0. The sequence row may run beyond its limits during the
        // drag, and ClampScroll brings it back on release.
        m_shotScroll = std::min(m_shotScroll, 0);
        Refresh();
        return false;
    }
    Refresh();
    return m_dragging && m_modifier;
}

bool Storyboard::MouseDown(int x, int y) {
    if (m_recorder)
        return m_recorder->ButtonDown(x, y);
    if (!m_visible || !m_pointerOverStrip)
        return false;
    // A second press while one is held only updates the position, so the first press keeps its
    // start point and its drag state.
    if (m_pressed) {
        m_mouseX = x;
        m_mouseY = y;
        return false;
    }
    m_pressX = x;
    m_pressY = y;
    m_pressed = true;
    m_dragging = false;
    // A press refreshes the pictures of what it is on.
    std::vector<std::pair<Sequence*, ShotData*>> refresh;
    for (const StripItem& tile : m_sequenceTiles)
        if (tile.hovered && tile.sequence && tile.sequence->FirstShot())
            refresh.emplace_back(tile.sequence, tile.sequence->FirstShot());
    for (const StripItem& tile : m_shotTiles)
        if (tile.hovered && tile.shot)
            refresh.emplace_back(tile.sequence, tile.shot);
    for (const auto& [sequence, shot] : refresh)
        UpdateShotThumbnail(sequence, shot);
    m_pressInSequenceRow = y < m_originY + 143;
    if (!m_modifier) {
        m_draggedShot = nullptr;
        m_draggedSequence = nullptr;
        // Play, stop and loop act on the press, while tiles, close, export and import wait for the
        // release so that a drag can still cancel them.
        if (ClickTiles())
            Relayout();
        if (m_titleHovered[kTitlePlay]) {
            if (m_playing) {
                Command(1);
                PausePlayback();
            } else if (m_paused) {
                Command(2);
                ResumePlayback();
            } else {
                Command(0);
                PlayStory(FirstStory());
            }
        } else if (m_titleHovered[kTitleStop]) {
            Command(3);
            StopPlayback();
        } else if (m_titleHovered[kTitleLoop]) {
            Command(m_loop ? 5 : 4);
            m_loop = !m_loop;
        }
    } else if (Idle()) {
        // Only an idle storyboard lets a tile be picked up. The tile under the pointer at the
        // press is the one carried.
        m_draggedShot = HoveredShot();
        m_draggedSequence = HoveredSequence();
    }
    // Remembered until the release, so that MouseUp reports the event as consumed as well.
    m_eventConsumed = true;
    return true;
}

bool Storyboard::MouseUp(int x, int y) {
    if (m_recorder)
        return m_recorder->ButtonUp(x, y);
    if (!m_visible) {
        m_pressed = false;
        return false;
    }
    if (!m_pressed) {
        m_mouseX = x;
        m_mouseY = y;
        return false;
    }
    m_mouseX = x;
    m_mouseY = y;
    // The drop comes first because it uses the markers of the last hover update, before any new
    // layout. Without a dragged tile it does nothing.
    DropDragged();
    if (!m_modifier && !m_dragging) {
        // Must be cleared before ClickTiles, which acts only when no press is held.
        m_pressed = false;
        m_dragging = false;
        if (m_titleHovered[kTitleClose]) {
            Command(8);
            StopPlayback();
            SetVisible(false);
            // OpenContextMenu checks this flag and not the visibility, so a closed strip must not
            // keep it set.
            m_pointerOverStrip = false;
            m_eventConsumed = true;
        } else if (m_titleHovered[kTitleExport] && Idle()) {
            Command(6);
            m_eventConsumed = true;
        } else if (m_titleHovered[kTitleImport] && Idle()) {
            Command(7);
            m_eventConsumed = true;
        } else if (ClickTiles()) {
            Relayout();
        }
    }
    const bool consumed = m_eventConsumed;
    m_pressed = false;
    m_dragging = false;
    m_eventConsumed = false;
    // Runs after the drag has ended, to pull an overscrolled sequence row back into its limits.
    ClampScroll();
    if (m_visible)
        Refresh();
    return consumed;
}

bool Storyboard::KeyDown(int key) {
    if (m_recorder)
        return m_recorder->KeyDown(key);
    if (!m_visible)
        return false;
    bool consumed = false;
    switch (key) {
    case kKeyControl:
        m_modifier = true;
        break;
    case kKeyDelete: {
        ShotData* selected = nullptr;
        // The copy that follows the pointer is passed over. Deletion waits until the loop has
        // ended, since it may change the tiles.
        for (const StripItem& tile : m_shotTiles) {
            if (tile.openOrSelected && tile.shot && !tile.dragged) {
                selected = tile.shot;
                break;
            }
        }
        if (selected)
            DeleteShot(selected);
        break;
    }
    case kKeyEscape:
        // Escape is the only key that can be reported as consumed, and only if StopPlayback
        // returns true.
        consumed = StopPlayback();
        break;
    case kKeySpace:
        // Space follows the play button's order of pause, resume, start, but sends no command code
        // to observers.
        if (m_playing)
            PausePlayback();
        else if (m_paused)
            ResumePlayback();
        else
            PlayFirstStory();
        break;
    default:
        break;
    }
    Refresh();
    return consumed;
}

bool Storyboard::KeyUp(int key) {
    if (!m_recorder && m_visible && key == kKeyControl)
        m_modifier = false;
    return false;
}

bool Storyboard::OpenContextMenu() {
    if (m_presentationMode == 1 || !m_pointerOverStrip || m_pressed || !m_renderer)
        return false;
    bool opened = false;
    bool wanted = false;
    for (StripItem& tile : m_shotTiles) {
        // Every tile is rewritten, so targets left from an earlier menu are cleared as well.
        tile.menuTarget = tile.hovered && tile.shot;
        wanted = wanted || tile.menuTarget;
    }
    // The menu's command may lay the strip out anew: the tiles are not walked past it.
    if (wanted)
        opened = m_renderer->OpenMenu(5);
    wanted = false;
    for (StripItem& tile : m_sequenceTiles) {
        tile.menuTarget = tile.hovered && tile.sequence;
        wanted = wanted || tile.menuTarget;
    }
    // OpenMenu stands first in the condition: the other way round, an opened shot menu would keep
    // the sequence menu from being asked for.
    if (wanted)
        opened = m_renderer->OpenMenu(6) || opened;
    return opened;
}

} // namespace Orbitra
