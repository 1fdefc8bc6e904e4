#pragma once

// The group-box browser: every property is a row of its name and its editor, open at all times
// (a property without an editor shows its value text). A property without a value (a group)
// becomes a group box titled with its name, holding the rows of its sub-properties. Editors
// stay open for as long as their rows exist, so a row that is not removed keeps its editor.

#include <QMap>

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractPropertyBrowser.h"

class QGridLayout;
class QGroupBox;
class QLabel;

class PROPERTYBROWSER_EXPORT QtGroupBoxPropertyBrowser : public QtAbstractPropertyBrowser {
    Q_OBJECT
public:
    explicit QtGroupBoxPropertyBrowser(QWidget* parent = nullptr);
    ~QtGroupBoxPropertyBrowser() override;

    // The widgets of an item, for tests and for callers that style them: the group box of a
    // group, the name label and the editor (or value label) of a row; null where there is none.
    QGroupBox* groupBox(QtBrowserItem* item) const;
    QLabel* label(QtBrowserItem* item) const;
    QWidget* editor(QtBrowserItem* item) const;

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) override;
    void itemRemoved(QtBrowserItem* item) override;
    void itemChanged(QtBrowserItem* item) override;
    void closeEditors() override;

private:
    struct Row {
        QGroupBox* group = nullptr;
        QGridLayout* groupLayout = nullptr;
        QLabel* label = nullptr;
        QWidget* editor = nullptr;
        QLabel* valueLabel = nullptr;
    };

    // The layout and parent widget the item's row goes into.
    QGridLayout* layoutOf(QtBrowserItem* parent) const;
    QWidget* parentWidgetOf(QtBrowserItem* parent) const;
    // Places the rows of the parent's children again, in their order.
    void relayout(QtBrowserItem* parent);
    void refresh(QtBrowserItem* item, Row& row);

    QGridLayout* m_layout;
    QMap<QtBrowserItem*, Row> m_rows;
};
