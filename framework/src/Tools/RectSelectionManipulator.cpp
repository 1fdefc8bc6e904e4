/*
 * Selects the features under a rectangle that the user drags over an OrvView. The press stores the
 * first corner and clears the old selection unless Ctrl is held, each move stretches the gizmo,
 * and the release picks the objects in the rectangle and hands them to EndSelection, which writes
 * them to the selection set. m_selecting joins these steps: while it is false, moves and releases
 * go to the base navigation. Escape ends a running selection, or clears the selection set when
 * none is running.
 */
#include "svframework/Tools/RectSelectionManipulator.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>

#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svframework/ISelector.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svvisual/Gizmos/RectGizmo.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv {

namespace {

using ClassFeatureID = api::SelectionSet::ClassFeatureID;
using Pairs = std::set<ClassFeatureID>;

} // namespace

RectSelectionManipulator::RectSelectionManipulator(QObject* parent) : NavToolBase(parent) {
    setBeginDragButton(Qt::LeftButton);
    setBeginDragModifiers(Qt::NoModifier);
}

RectSelectionManipulator::~RectSelectionManipulator() {
    DestroyGizmos();
}

bool RectSelectionManipulator::attachView(IView* newView) {
    if (!NavToolBase::attachView(newView))
        return false;
    auto* orvView = dynamic_cast<OrvView*>(newView);
    if (!orvView)
        return false;
    // Without a graphics context the tool attaches all the same; no rectangle is drawn then, and
    // EndSelection changes nothing.
    if (VeskGraphicsContext* gc = orvView->GetGC()) {
        DestroyGizmos();
        m_gizmo = std::make_unique<RectGizmo>(gc);
    }
    return true;
}

void RectSelectionManipulator::detachView() {
    // The gizmo was built on the graphics context of this view, so it goes before the base lets go
    // of the view.
    if (view())
        DestroyGizmos();
    NavToolBase::detachView();
}

void RectSelectionManipulator::setSuspended(bool suspend) {
    if (suspend)
        ShowGizmo(false);
    NavToolBase::setSuspended(suspend);
}

void RectSelectionManipulator::ShowGizmo(bool show) {
    if (!m_gizmo)
        return;
    if (show)
        m_gizmo->Show();
    else
        m_gizmo->Hide();
}

void RectSelectionManipulator::DestroyGizmos() {
    if (!m_gizmo)
        return;
    m_gizmo->Hide();
    m_gizmo.reset();
}

bool RectSelectionManipulator::OnMouseButtonDown(QMouseEvent* event) {
    if (event->button() != beginDragButton())
        return NavToolBase::OnMouseButtonDown(event);
    const Vec<2, float> at(float(event->x()), float(event->y()));
    setPressPosition(at[0], at[1]);
    // Ctrl is read at the press and kept for EndSelection, so releasing the key during the drag
    // does not change the mode.
    m_inclusive = (event->modifiers() & Qt::ControlModifier) != 0;
    if (m_gizmo) {
        m_gizmo->Show();
        m_gizmo->SetPositionStart(at);
        m_gizmo->SetPositionEnd(at);
    }
    // EndSelection returns early when nothing was hit, so this is what makes an empty rectangle
    // deselect. With Ctrl held, an empty rectangle leaves the selection as it was.
    if (!m_inclusive)
        if (const std::shared_ptr<SelectionSet> selection = GetSelectionSet())
            selection->clear(-1);
    m_selecting = true;
    return true;
}

bool RectSelectionManipulator::OnMousePosition(QMouseEvent* event) {
    m_lastMouse[0] = event->x();
    m_lastMouse[1] = event->y();
    if (m_selecting && m_gizmo) {
        m_gizmo->SetPositionEnd(Vec<2, float>(float(event->x()), float(event->y())));
        // The move is consumed here, so the navigation does not also take it as a drag of the
        // view.
        return true;
    }
    return NavToolBase::OnMousePosition(event);
}

bool RectSelectionManipulator::OnMouseButtonUp(QMouseEvent* event) {
    if (!m_selecting)
        return NavToolBase::OnMouseButtonUp(event);
    const Vec<2, float> from = pressPosition();
    const Vec<2, float> to(float(event->x()), float(event->y()));
    // The selector is limited to the classes the selection set allows. Without a selection set the
    // list stays empty.
    std::set<short> classIds;
    if (const std::shared_ptr<SelectionSet> selection = GetSelectionSet()) {
        EnumerateIntoInsertContainer<std::int16_t, std::set<short>> sink(&classIds);
        selection->getSelectableClassIDs(sink);
    }
    std::set<ObjectInfo> picked;
    if (auto* orvView = dynamic_cast<OrvView*>(view())) {
        if (std::unique_ptr<ISelector> selector = ISelector::Create(orvView, Color4B(0, 0, 0, 0))) {
            selector->SetSelectableClassIDs(classIds);
            selector->SelectInRect(from, to, picked);
        }
    }
    EndSelection(picked);
    ShowGizmo(false);
    m_selecting = false;
    return true;
}

void RectSelectionManipulator::EndSelection(const std::set<ObjectInfo>& picked) {
    if (!view() || !view()->GetGC() || picked.empty())
        return;
    if (!dynamic_cast<OrvView*>(view())) {
        ORV_LOG_DEBUG(L"Hello, the view is empty or is not a OrvView!");
        return;
    }
    const std::shared_ptr<SelectionSet> selection = GetSelectionSet();
    if (!selection)
        return;
    // Several visible parts of one feature are one pair.
    Pairs hits;
    for (const ObjectInfo& object : picked)
        hits.insert(ClassFeatureID(object.classID(), object.featureID()));
    Pairs result;
    // With Ctrl the rectangle toggles: features hit for the first time are added, those already
    // selected are dropped, and the rest of the selection stays.
    if (m_inclusive) {
        Pairs current;
        EnumerateIntoInsertContainer<ClassFeatureID, Pairs> sink(&current);
        selection->queryClassFeatureIDs(sink, -1, -1);
        // With features 1 and 2 of a class selected and 2 and 3 hit, the result is 1 and 3. The
        // algorithm needs both ranges sorted in the same order, which two sets of the same type
        // give.
        std::set_symmetric_difference(current.begin(), current.end(), hits.begin(), hits.end(),
                                      std::inserter(result, result.end()));
    } else {
        result = std::move(hits);
    }
    FeedFromContainer<ClassFeatureID, Pairs> feed(&result);
    // Set replaces the whole selection, so result has to hold the features that remain selected as
    // well as the new ones.
    selection->combineFeatures(api::SelectionSet::OperationType::Set, feed);
}

bool RectSelectionManipulator::OnKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return NavToolBase::OnKeyDown(event);
    if (m_selecting) {
        // The release that follows goes to the navigation as the end of a drag, not as a
        // click that would select what lies under it.
        m_selecting = false;
        setDragged(true);
        ShowGizmo(false);
    } else if (const std::shared_ptr<SelectionSet> selection = GetSelectionSet()) {
        selection->clear(-1);
    }
    if (view())
        view()->Update();
    return true;
}

} // namespace orv
