#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

namespace orv {
namespace api {
struct DataImportConfig;
}

// A page of the data-source configuration dialog. The dialog hands every page the same list of
// selected configurations; a page binds its editors to the fields of all of them, so that an
// edit is written into each configuration and a field the user leaves alone is never written.
// The list belongs to the caller and must outlive the page's use of it.
class DsCfgWidget : public QWidget {
    Q_OBJECT

public:
    using Configs = std::vector<std::shared_ptr<api::DataImportConfig>>;

    explicit DsCfgWidget(QWidget* parent = nullptr);
    ~DsCfgWidget() override;

    // False for an empty list, whose page is not shown: the editors keep what they show.
    virtual bool setConfigs(Configs& configs);
    // The tab's text and its sort key (smaller keys to the left).
    virtual QString title() const = 0;
    virtual int order() const = 0;
    // Whether the mandatory values are set in every configuration.
    virtual bool isComplete() const;

public slots:
    // Binds the editors to the configurations anew and recomputes completeness and enabling;
    // false when the page does not apply to these configurations.
    virtual bool update() = 0;

signals:
    // The user changed a value of at least one configuration through the page.
    void modified();

protected:
    bool m_complete = true;
    Configs* m_configs = nullptr;
};

} // namespace orv
