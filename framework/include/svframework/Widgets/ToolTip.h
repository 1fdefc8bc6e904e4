#pragma once

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/BalloonInfo.h"

#include <QString>
#include <QUrl>

#include <xercesc/util/XercesDefs.hpp>

#include "svcore/runtime/ObjectInfo.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class QToolButton;

namespace orv {

// The balloon that tells about one feature of the open model, filled from its tooltip template:
// the feature's own, else its data source's, else the model explorer's default of its class.
// Placeholders "%Name%" take the feature's values, and an optional "tooltip" wrapper element
// sets the balloon's look (forcewebview, radius, opacity, style) and may carry scripts, which
// the program's own subclass runs. Balloons are made by the application's tooltip factory.
//
// A pinned balloon is the one open balloon of its feature: showing it again replaces it.
class SVFRAMEWORK_EXPORT ToolTip : public BalloonInfo {
    Q_OBJECT

public:
    enum Appearance { Modal = 0, Hover = 1, Pinned = 2 };
    // Class id and feature id; valid when neither is -1.
    using FeatureKey = ObjectInfo::ClassFeatureID;

    ToolTip(const QString& text, ControlBar bar, QWidget* parent = nullptr);
    ~ToolTip() override;

    // Shows the tooltip of a feature of the active document's model beside the cursor over the
    // active view; nothing when its template is empty or there is no such feature.
    static void Show(const FeatureKey& key, Appearance appearance);
    // Shows a ready text beside the cursor, kept inside the parent when one is given; null when
    // the application makes no tooltip.
    static ToolTip* Show(const QString& text, QWidget* parent, Appearance appearance);

    FeatureKey getFeatureId() const;
    // The select and refresh buttons show exactly for a valid key.
    void setFeatureId(const FeatureKey& key);

    // Cuts out the wrapper and applies it (a malformed one is reported and changes nothing),
    // then shows the rest.
    void setText(const QString& text) override;

public slots:
    // Makes the selection exactly this feature (or nothing, when its class is not selectable).
    void selectFeature();
    // Fills the balloon again from the feature's current values.
    void refresh();
    // Hooks for subclasses: links the user clicked in the balloon, which it does not open
    // itself.
    virtual void onLinkClicked(const QUrl& url);
    virtual void onLinkClicked(const QString& link);

protected:
    // Applies the settings of a parsed wrapper; subclasses read more of it.
    virtual void setText(const xercesc::DOMElement* element);
    void setWebPageUrl(const QUrl& url);

private:
    // The feature's template with its values filled in, wrapper included; empty without an
    // open model, for a class the model does not have or a feature it does not hold.
    static QString GetToolTip(const FeatureKey& key);

    QToolButton* m_select = nullptr;
    QToolButton* m_refresh = nullptr;
    FeatureKey m_key{0, 0};
};

} // namespace orv
