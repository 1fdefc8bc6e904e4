#pragma once

#include "DataSources/DsCfgWidget.h"

namespace orv {

class LinkEdit;
class MultiValueToolTipEdit;
class ToolTipEdit;

// The "Tooltip" tab: the link and tooltip templates of the imported features, with the
// attribute names of the configurations' target classes offered while typing. It applies only
// when every target class is of a class type above 200 and never blocks completion.
class DsToolTipWidget : public DsCfgWidget {
    Q_OBJECT

public:
    explicit DsToolTipWidget(QWidget* parent = nullptr);
    ~DsToolTipWidget() override;

    QString title() const override;
    int order() const override;

    LinkEdit* linkEdit() const { return m_linkEdit; }
    ToolTipEdit* toolTipEdit() const { return m_toolTipEdit; }

public slots:
    bool update() override;

private:
    LinkEdit* m_linkEdit;
    ToolTipEdit* m_toolTipEdit;
    MultiValueToolTipEdit* m_link;
    MultiValueToolTipEdit* m_toolTip;
};

} // namespace orv
