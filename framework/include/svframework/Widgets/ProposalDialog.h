#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "svcoreapi/Data/CoreCityModel.h"
#include "svframework/SvFrameworkExport.h"

class QTreeWidgetItem;
class Ui_ProposalDialog;

namespace orv {

class Database;
class DbVersions;
class DiffStat;
class OrvDocument;
class SRSTransform;
class StatComputer;

// The proposals panel: the versions of the active document's model (git branches, "master"
// the base), switched, created, removed and merged from a combo box and its buttons, and a
// tree of what the current proposal added and removed since it branched off "master", tied to
// the document's selection both ways. Every version change commits first, tells the model's
// data-source listeners, regenerates what changed and announces the new version.
class SVFRAMEWORK_EXPORT ProposalDialog : public QWidget {
    Q_OBJECT

public:
    // Binds itself to the application's active document (and to every one activated later).
    explicit ProposalDialog(QWidget* parent = nullptr);
    ~ProposalDialog() override;

signals:
    void ProposalChanged(const QString& name);
    void StyleCatalogsChanged(const QStringList& catalogs);

public slots:
    void DocumentActivated(OrvDocument* document);
    void Refresh();
    void UpdateContent();
    void UpdateSelection();
    void OnSelectionChanged();
    void OnAddProposal();
    void OnRemoveProposal();
    void OnChangeProposal(const QString& name);
    void OnMergeProposals();
    void OnDocumentModified();
    void OnContextMenuRequested(const QPoint& point);
    void OnSelectAllProposalFeatures();
    void OnFilterProposalFeatures();
    void OnToggleDisplayMode();

protected:
    // The detail nodes of one group from a computer's details (also what a derived panel
    // drives directly with details of its own).
    void UpdateBuildingStats(const StatComputer* stats);
    void UpdateRoadStats(const StatComputer* stats);
    void UpdateRailwayStats(const StatComputer* stats);
    void UpdatePipelineStats(const StatComputer* stats);
    void UpdateGeneralStats(const StatComputer* stats);

private:
    void InitializeProposalComboBox();
    void SetupClassNames();
    void SetupClassNames(int classType);
    QTreeWidgetItem* GetClassTypeNode(int classType) const;
    QTreeWidgetItem* GetClassNode(const wchar_t* className) const;
    QTreeWidgetItem* FindFeature(const wchar_t* className, qint64 featureId) const;
    QTreeWidgetItem* ReplaceDetailsNode(QTreeWidgetItem* classNode);
    // The details node of a class, its rows kept to be refilled in place.
    QTreeWidgetItem* RefillDetailsNode(const std::wstring& className);
    void ComputeStats();
    QString FormatLength(double metres) const;
    QString FormatArea(double squareMetres) const;
    void OnSelectProposalFeaturesImpl(bool selectAll);
    void UpdateDsExplorer(api::CoreCityModel::DataSourceChangeType kind);
    void RefreshCatalogs(const DiffStat* stat);
    void RefreshAffectedArea(const DiffStat* stat);

    DbVersions* Versions() const;
    void MakeTransform();
    void ConnectSelection();
    void DisconnectSelection();
    // Applies the proposal's changed features to the document's selection: every class, or
    // only `classId` when it is not negative; replacing, or intersecting with what is selected.
    // False, with the user told, when the edits could not be committed first; the selection
    // is then left as it was.
    bool SelectProposalFeatures(bool replace, short classId);
    void AddProposalItemsToExplorer();
    bool SelectionIsEmpty() const;
    // After a failed step of a version change: the warning, and the combo box as git has it.
    void VersionStepFailed(const QString& text);
    void ShowWarning(const QString& text);

    std::shared_ptr<Ui_ProposalDialog> m_form;
    QPointer<OrvDocument> m_document;
    std::shared_ptr<Database> m_database;
    QTimer m_refreshTimer;
    std::shared_ptr<SRSTransform> m_transform;
    std::map<std::wstring, QTreeWidgetItem*> m_classNodes;
    // The details nodes refilled since the statistics were last computed.
    std::set<QTreeWidgetItem*> m_refilled;
    QList<QMetaObject::Connection> m_documentConnections;
    QMetaObject::Connection m_selectionConnection;
    // The user was told that the statistics could not commit the edits; told again only after
    // a commit of theirs has worked (the statistics follow every edit).
    bool m_statsCommitFailureShown = false;
};

} // namespace orv
