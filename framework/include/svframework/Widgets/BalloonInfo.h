#pragma once

#include "svframework/SvFrameworkExport.h"

#include <functional>
#include <memory>

#include <QFrame>
#include <QList>
#include <QPoint>
#include <QString>

class QNetworkReply;
class QSslError;

namespace orv {

// A frameless floating window showing a short text, an HTML fragment or a web page next to where
// the user points. It fades in when shown, can fade out and close when the mouse leaves it, and
// may carry a control bar (back, forward, open in the browser, close, and a handle to drag it
// by). Links of the form "script:///..." that the user clicks are reported by scriptActivated
// instead of being followed.
//
// What a balloon shows comes from models, which come from others: its pages run no plug-in,
// a page read from a local file reaches neither other files nor remote addresses through its
// requests, and its scripts run only when the installed page-script decision allows them.
class SVFRAMEWORK_EXPORT BalloonInfo : public QFrame {
    Q_OBJECT

public:
    enum ControlBar { NoBar = 0, TopBar = 1, RightBar = 2 };

    BalloonInfo(const QString& text, ControlBar bar, QWidget* parent = nullptr);
    ~BalloonInfo() override;

    virtual QString getText() const;
    // A text beginning with "http://", "https://" or "file:///" is loaded as a page (a missing
    // local file is looked for under the open model's data folder); other text is shown as
    // label text, or as HTML when the web view is forced.
    virtual void setText(const QString& text);

    double getCornerRadius() const;
    void setCornerRadius(double radius);
    double getOpacity() const;
    // Never below 0.1.
    void setOpacity(double opacity);
    int getFadeInDuration() const;
    void setFadeInDuration(int ms);
    int getFadeOutDuration() const;
    void setFadeOutDuration(int ms);
    bool movingEnabled() const;
    void setMovingEnabled(bool enabled);
    bool closeOnMouseMoveEnabled() const;
    void setCloseOnMouseMoveEnabled(bool enabled);
    bool forceWebView() const;
    void setForceWebView(bool force);

    // Whether the pages of balloons run their scripts: the decision the program installs (the
    // scripting layer installs the answer to "Run scripts stored in models" for the open
    // model), asked each time a balloon is given a text; without one they never run. The
    // decision must not ask the user: a balloon appears when the mouse rests on a feature.
    static void SetPageScriptDecision(std::function<bool()> decision);
    static bool PageScriptsAllowed();

signals:
    void scriptActivated(const QString& url);

protected slots:
    void animatedClose();
    void onFirstLoad();
    void openUrlExternal();
    void updateProgress();
    // Logs each certificate error and fails the load: a page whose certificate does not check
    // out is not shown.
    void handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void useWebView(bool use);
    void showNavButtons(bool show);
    void updateMask();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
