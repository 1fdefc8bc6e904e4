#pragma once

#include <memory>

#include "DataSources/DsCfgWidget.h"

class Ui_DsCommonWidget;

namespace orv {

class MultiStringListValue;
class MultiStringValue;

// What every selection of configurations shows above the dialog's tabs: the name, the
// description, the kind of source (read only) and the target class ("Type"). The page is
// complete when every configuration has a target class; a change of the class is announced by
// typeModified() before modified(), so that the dialog re-evaluates its pages before it
// recomputes completeness.
class DsCommonWidget : public DsCfgWidget {
    Q_OBJECT

public:
    explicit DsCommonWidget(QWidget* parent = nullptr);
    ~DsCommonWidget() override;

    QString title() const override;
    int order() const override;

    Ui_DsCommonWidget* form() const { return m_ui.get(); }

public slots:
    bool update() override;
    virtual void onTypeModified();

signals:
    void typeModified();

private:
    std::unique_ptr<Ui_DsCommonWidget> m_ui;
    MultiStringValue* m_name;
    MultiStringValue* m_description;
    MultiStringValue* m_source;
    MultiStringListValue* m_type;
};

} // namespace orv
