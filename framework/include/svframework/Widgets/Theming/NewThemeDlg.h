#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QDialog>

#include "svcore/images/Color4B.h"
#include "svframework/SvFrameworkExport.h"

class QLineEdit;
class QStandardItem;
class QStandardItemModel;

namespace Ui {
class NewThemeDlg;
}

namespace orv {

class ColorTablePreview;
class ThemingItem;
struct ThemingConfig;

// Defines a theme, or changes one: the class or subset (only those holding features), the
// property, the distribution that suits the property's type, the number of rules, the
// transparency, a colour range or hand-picked colours, with a live preview of the colours.
class SVFRAMEWORK_EXPORT NewThemeDlg : public QDialog {
    Q_OBJECT

public:
    // Hand-picked colours are offered for at most this many rules.
    static constexpr int kMaxUserDefinedRules = 64;

    explicit NewThemeDlg(QStandardItemModel* explorerModel, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~NewThemeDlg() override;

    // Shows an existing theme; false (and a log line) when a stored value cannot be shown.
    bool initFromConfig(const ThemingConfig& config);
    void getConfig(ThemingConfig& config) const;
    // The theme of an accepted dialog; null otherwise.
    std::shared_ptr<ThemingItem> createTheme();

    // The colour table the dialog would hand out.
    const std::vector<Color4B>& colorTable() const { return m_colorTable; }

public slots:
    void accept() override;
    void onFeatureClassChanged(int index);
    void onPropertyChanged(int index);
    void onDistributionChanged(int type);
    void onColorTableTypeChanged(int index);
    void onSetStartColor(QColor color);
    void onSetStartColor();
    void onSetEndColor(QColor color);
    void onSetEndColor();
    void onNumRulesChanged(int count);
    void onSetUserColor();
    void onTransparencyChanged(int value);
    void updateUIStates();

private:
    void buildFeatureClassList();
    void addSubsetEntries(QStandardItem* parent, int depth, const std::wstring& className);
    void updateColorTable();
    void updatePreview();
    void showColor(QLineEdit* field, const QColor& color);
    void warn(const QString& text);
    bool chooseColor(QColor& color, const QString& title);

    std::unique_ptr<Ui::NewThemeDlg> m_ui;
    QStandardItemModel* m_explorerModel;
    std::wstring m_className;
    std::wstring m_subsetFilter;
    std::wstring m_nameBeforeEditing;
    int m_ruleCount = 0;
    int m_transparency = 0;
    std::vector<Color4B> m_colorTable;
    QColor m_startColor = QColor(255, 0, 0);
    QColor m_endColor = QColor(0, 0, 255);
    ColorTablePreview* m_preview = nullptr;
    int m_distributionType = 0;
    int m_paletteType = 1;
    std::uint32_t m_priority = 0;
    bool m_enabled = false;
    bool m_hasValues = true;
};

} // namespace orv
