#pragma once

// What the main window switches on the program's 3D view beyond the framework's view: the
// in-view tool and draw strips, the windowed-mode toggle shown in full-screen mode, the status
// bar and its frame-rate label. The program's view implements it; the window reaches the active
// view through it and leaves views without it alone.
class ViewStrips {
public:
    virtual ~ViewStrips() = default;

    virtual void ShowToolstrip(bool on) = 0;
    virtual bool IsToolstripShown() const = 0;
    virtual void ShowDrawstrip(bool on) = 0;
    virtual bool IsDrawstripShown() const = 0;
    virtual void ShowWindowedToggle(bool on) = 0;
    // The status bar of the view (shown or hidden) and its frame-rate label (switched).
    virtual void ShowStatusBar(bool on) = 0;
    virtual void ToggleFps() = 0;
};
