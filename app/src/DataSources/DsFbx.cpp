/*
 * Binds three switches and a blend mode to the fields of the selected model configurations and
 * feeds a preview from the first of them. update() passes that configuration's options to m_style,
 * which the page owns and onTimer() hands to the preview shortly after the first show. An edit
 * runs through onModified(), so that the style is renewed before modified() goes out.
 */
#include "DataSources/DsFbx.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "townweave/styles/StyleTypes.h"
#include "townweaveui/InstancedModelPreviewWidget.h"
#include "ui_DsFbx.h"

namespace orv {

namespace {

QString FbxTr(const char* text) {
    return QCoreApplication::translate("DsFbx", text);
}

} // namespace

DsFbx::DsFbx(QWidget* parent)
    : DsCfgWidget(parent), m_ui(std::make_unique<Ui_DsFbx>()),
      m_style(std::make_unique<Townweave::APIStyles::InstancedModelStyle>(std::wstring(),
                                                                          std::wstring())) {
    m_ui->setupUi(this);
    m_invertOrientation = new MultiBoolValue(m_ui->boxInvertOrientation, this);
    m_invertAxis = new MultiBoolValue(m_ui->boxInvertAxis, this);
    m_flipYZ = new MultiBoolValue(m_ui->boxFlipYZ, this);
    m_blendMode =
        new MultiEnumValue(QStringList{FbxTr("Original"), FbxTr("Modulate"), FbxTr("Decal")},
                           m_ui->boxBlendMode, this);
    // All four options affect the preview, so they share the slot that reads the page again.
    for (MultiValueBase* editor : std::initializer_list<MultiValueBase*>{
             m_invertOrientation, m_invertAxis, m_flipYZ, m_blendMode})
        connect(editor, &MultiValueBase::modified, this, &DsFbx::onModified);

    m_preview = new InstancedModelPreviewWidget(this, false);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_preview->setMinimumWidth(400);
    m_preview->setMinimumHeight(300);
    m_preview->showBBox(true);
    m_preview->showGrid(false, 1.0);
    m_ui->verticalLayout_2->addWidget(m_preview);
}

DsFbx::~DsFbx() = default;

QString DsFbx::title() const {
    return FbxTr("3D Model");
}

int DsFbx::order() const {
    return 10;
}

bool DsFbx::update() {
    m_invertOrientation->reset();
    m_invertAxis->reset();
    m_flipYZ->reset();
    m_blendMode->reset();
    if (!m_configs)
        return true;
    bool first = true;
    for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs) {
        auto* fbx = dynamic_cast<api::FbxDataImportConfig*>(config.get());
        // A single configuration of another kind makes the page not apply to the selection.
        if (!fbx)
            return false;
        m_invertOrientation->set(&fbx->invertOrientation);
        m_invertAxis->set(&fbx->invertAxisSign);
        m_flipYZ->set(&fbx->flipYZ);
        m_blendMode->set(&fbx->texBlendMode);
        // Only the first configuration is previewed, though the editors are bound to all of them.
        if (first) {
            InstancedModelPreviewWidget::SetModel(*m_style, fbx->connectionString, fbx->flipYZ,
                                                  fbx->invertAxisSign, fbx->invertOrientation,
                                                  int(fbx->anchorType), fbx->texBlendMode);
            // Before the first show there is nothing to refresh, as onTimer() has yet to hand over
            // the style. isHidden() is true only for an explicitly hidden widget, so a preview on
            // a tab that is merely in the background is still refreshed.
            if (m_shown && !m_preview->isHidden())
                m_preview->updatePreview();
            first = false;
        }
    }
    // One preview cannot stand for several models.
    if (m_configs->size() > 1)
        m_preview->hide();
    return true;
}

void DsFbx::onModified() {
    // Runs before the signal, so that listeners find style and preview already matching the new
    // option.
    update();
    emit modified();
}

void DsFbx::onTimer() {
    // The preview gets a plain pointer; the style stays the property of the page.
    m_preview->setStyle(m_style.get());
    m_preview->resetViewPoint();
}

void DsFbx::showEvent(QShowEvent* event) {
    DsCfgWidget::showEvent(event);
    // Show events come again with every change of tab; the preview is started by the first one
    // only.
    if (m_shown)
        return;
    m_shown = true;
    // With this page as the context object, the call is dropped if the page is destroyed within
    // the 100 milliseconds.
    QTimer::singleShot(100, this, &DsFbx::onTimer);
}

} // namespace orv
