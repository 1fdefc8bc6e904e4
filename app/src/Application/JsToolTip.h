#pragma once

#include <map>
#include <utility>

#include <QString>

#include "svframework/Widgets/ToolTip.h"

// The program's feature balloon: its template may carry named scripts, and links of the form
// "script:///name" run such a script, or a script file, in the application's engine. A script
// with an entry point defines a function that is called with the balloon's feature row and
// class id, so that a link can act on the feature it describes.
//
// Scripts and links are model data that may come from others: they run only as the setting
// "Run scripts stored in models" allows, and a file runs only from the model's data or
// resource folder.
class JsToolTip : public orv::ToolTip {
    Q_OBJECT

public:
    static const QString kNoEntryPoint;
    static const QString kScriptScheme;

    JsToolTip(const QString& html, ControlBar bar, QWidget* parent = nullptr);
    ~JsToolTip() override;

    using orv::ToolTip::setText;

protected:
    // Reads the "script" elements (id, optional "entrypoint", code as text) after the
    // framework applied the wrapper's settings; a later element of an id replaces an earlier.
    void setText(const xercesc::DOMElement* element) override;

    using orv::ToolTip::onLinkClicked;

protected slots:
    void onLinkClicked(const QString& link) override;

private:
    // Whether the model's scripts may run; logs the refusal.
    bool MayRun(const QString& name) const;
    // The file a link names, when it lies in the model's data or resource folder; empty
    // otherwise.
    static QString ModelScriptFile(const QString& name);
    void CallEntryPoint(const QString& entryPoint, const QString& code) const;

    // Script id to entry point and code.
    std::map<QString, std::pair<QString, QString>> m_scripts;
};
