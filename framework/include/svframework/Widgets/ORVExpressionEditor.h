#pragma once

#include "svframework/SvFrameworkExport.h"

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

class FdoClassDefinition;
class FdoIConnection;

namespace fdo {
class Database;
class TableDef;
} // namespace fdo

#include "svframework/Tools/SpatialSelectionManipulator.h"

namespace orv {

class ExpressionEditorDialog;
class Tool;

// Lets the user compose an FDO filter or expression for one or several tables and hands the
// text back. Made on the stack for one dialog: construct, one ExecuteDialog, Query when it
// returned true. The dialog runs modally through the prompt service; the user's choice of the
// introduction page is kept in the user settings ("ExpressionUI/ShowStartUp").
class SVFRAMEWORK_EXPORT ORVExpressionEditor : public QObject {
    Q_OBJECT
public:
    // The database (may be null) supplies the FDO functions; options are kept for the dialog.
    ORVExpressionEditor(fdo::Database* database, int optionsA, int optionsB);
    ~ORVExpressionEditor() override;

    bool ExecuteDialog(fdo::Database* database, const fdo::TableDef& table,
                       const std::wstring& title, const std::wstring& expression);
    // The properties common to all tables (same name and type), as the class
    // "CommonProperties", without a connection. False, without a dialog, for no table.
    bool ExecuteDialog(const std::vector<fdo::TableDef>& tables, const std::wstring& title,
                       const std::wstring& expression);
    // One table: the single-table form; none or several: the common-properties form.
    bool ExecuteDialog(fdo::Database* database, const std::vector<fdo::TableDef>& tables,
                       const std::wstring& title, const std::wstring& expression);
    std::wstring Query() const;

    bool eventFilter(QObject* object, QEvent* event) override;

private slots:
    void SpatialSelectionFinished(Tool* tool);
    void SpatialSelectionCanceled(Tool* tool);

private:
    bool ExecuteDialog(FdoIConnection* connection, FdoClassDefinition* classDef,
                       const std::wstring& title, const std::wstring& expression);
    void SpatialShapeRequested(SelectionUtil::SpatialShape shape);
    void EndSpatialSelection();

    int m_optionsA;
    int m_optionsB;
    std::unique_ptr<ExpressionEditorDialog> m_editor;
    std::unique_ptr<SpatialSelectionManipulator> m_spatialTool;
    QPointer<QWidget> m_windowToReactivate;
    bool m_mainWindowClosing = false;
};

} // namespace orv
