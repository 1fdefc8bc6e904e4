// The 3D-mouse properties dialog with a real controller and application offscreen; the boxes
// are clicked as the user would.

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "svnavui/Core/dialogs/Cam3DControllerPropertiesDialog.h"
#include "svnavui/Core/dialogs/MyTristateCheckBox.h"
#include "svnavui/Core/view/Cam3DController.h"

namespace cam3d_dialog_test {

using namespace Orbitra;

// The controller gets camera operations but is not initialized: the dialog needs no more than its
// parameters, its mode and, through the operations, the application parameters. Tests change the
// boxes and then check what reached those two sets of parameters.
class Cam3DDialog : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        controller.SetCameraOperations(&ops);
    }
    // Clicks the real button, so that the dialog's own accept path runs and stores the values.
    void Ok(Cam3DControllerPropertiesDialog& d) {
        d.buttonBox()->button(QDialogButtonBox::Ok)->click();
    }
    // Declared before the controller, which holds a pointer to it, and so destroyed after it.
    navtest::FakeCameraOperations ops;
    Cam3DController controller;
};

// One slider step is worth 0.000002, so 1000 stores 0.002, 1 stores 0.000002 and 450 stores the
// default of 0.0009.
TEST_F(Cam3DDialog, TheSliderEndsStoreTheirSensitivities) {
    struct Case {
        int position;
        double sensitivity;
    };
    for (const Case& c : {Case{1000, 0.002}, Case{1, 0.000002}, Case{450, 0.0009}}) {
        // A new dialog is opened for each case. From the second case on, it starts with the
        // sensitivity that the case before has stored.
        Cam3DControllerPropertiesDialog d(nullptr, &controller);
        d.speedSlider()->setValue(c.position);
        Ok(d);
        EXPECT_DOUBLE_EQ(controller.Parameters().sensitivity, c.sensitivity) << c.position;
    }
}

// Turning a sensitivity back into a position must give the same whole number. In floating point
// the result can land just below it, and cutting off the fraction would then show 14 for 15. The
// speed would creep down each time the user opened the dialog and pressed OK.
TEST_F(Cam3DDialog, ReopeningKeepsEverySpeed) {
    for (int position : {15, 19, 25, 30, 333, 999}) {
        controller.SetSensitivity(position * 2e-6);
        Cam3DControllerPropertiesDialog d(nullptr, &controller);
        EXPECT_EQ(d.speedSlider()->value(), position);
    }
}

// Mode 3 has no tilt, so panning and zooming are the one kind of motion left. The dialog keeps the
// user from switching that off as well: a click on the box leaves it checked.
TEST_F(Cam3DDialog, InTwoDModeTiltIsDisabledAndPanZoomStaysOn) {
    controller.SetNavigationMode(3);
    Cam3DControllerPropertiesDialog d(nullptr, &controller);
    EXPECT_FALSE(d.rotationBox()->isEnabled());
    // The check after the click means something only if the box was checked before it.
    ASSERT_EQ(d.translationBox()->checkState(), Qt::Checked);
    d.translationBox()->click();
    EXPECT_EQ(d.translationBox()->checkState(), Qt::Checked);
    controller.SetNavigationMode(0);
    // The mode was changed behind the open dialog's back. This call makes it take over the new
    // mode, after which tilt is enabled and the pan/zoom box can be unchecked.
    d.deviceSettingsChanged();
    EXPECT_TRUE(d.rotationBox()->isEnabled());
    d.translationBox()->click();
    EXPECT_EQ(d.translationBox()->checkState(), Qt::Unchecked);
}

// An ordinary tristate box in Qt goes from partly checked to checked, and a user's clicks pass
// through the partial state. Here the partial state can be set by code, but a click leads out of
// it to unchecked, and further clicks switch between two states.
TEST_F(Cam3DDialog, APartlyCheckedBoxBecomesUncheckedAndTheUserTogglesTwoStates) {
    MyTristateCheckBox box(QStringLiteral("Pan/Zoom"));
    box.setCheckState(Qt::PartiallyChecked);
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Checked);
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
}

// The boxes write to two places on OK: the axes go to the controller's parameters, the selection
// option to the application parameters held by the operations. Cancel must leave both untouched.
TEST_F(Cam3DDialog, AxesAndOptionsAreStoredOnOkOnly) {
    Cam3DControllerPropertiesDialog d(nullptr, &controller);
    d.rotationBox()->click();
    d.selectionBox()->setChecked(false);
    d.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(controller.Parameters().rotationEnabled);
    EXPECT_TRUE(ops.GetApplicationParameters().toolSelectionSensitivity);
    // A fresh dialog reads the stored values again. Its rotation box starts checked, so one click
    // turns it off.
    Cam3DControllerPropertiesDialog again(nullptr, &controller);
    again.rotationBox()->click();
    again.selectionBox()->setChecked(false);
    Ok(again);
    EXPECT_FALSE(controller.Parameters().rotationEnabled);
    // The translation box was not touched, so storing the rotation must not change it.
    EXPECT_TRUE(controller.Parameters().translationEnabled);
    EXPECT_FALSE(ops.GetApplicationParameters().toolSelectionSensitivity);
    // Restore Defaults shows the defaults; only OK would store them.
    Cam3DControllerPropertiesDialog third(nullptr, &controller);
    // This dialog opened with rotation and selection off, as stored by the OK above, so the checks
    // below see a real change. Position 450 stands for the default sensitivity: 450 * 0.000002 =
    // 0.0009.
    third.buttonBox()->button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_EQ(third.speedSlider()->value(), 450);
    EXPECT_EQ(third.rotationBox()->checkState(), Qt::Checked);
    EXPECT_TRUE(third.selectionBox()->isChecked());
}

// With a null controller there is nothing to read, so the slider stays at 1 and the boxes stay
// unchecked. OK still closes the dialog as accepted. The fixture's own controller keeps 0.0009,
// where a stored position of 1 would have made it 0.000002.
TEST_F(Cam3DDialog, WithoutAControllerTheControlsStayInitialAndOkStoresNothing) {
    Cam3DControllerPropertiesDialog d(nullptr, nullptr);
    EXPECT_EQ(d.speedSlider()->value(), 1);
    EXPECT_FALSE(d.uprightBox()->isChecked());
    EXPECT_FALSE(d.selectionBox()->isChecked());
    EXPECT_EQ(d.translationBox()->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.rotationBox()->checkState(), Qt::Unchecked);
    Ok(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(controller.Parameters().sensitivity, 0.0009);
}

// Finds the pictures by their place in the layout, since they are reached here through no accessor
// of the dialog.
TEST_F(Cam3DDialog, TheMotionFilterShowsBothIllustrations) {
    Cam3DControllerPropertiesDialog d(nullptr, &controller);
    // Each picture sits in its column right above its check box.
    for (QCheckBox* box :
         {static_cast<QCheckBox*>(d.translationBox()), static_cast<QCheckBox*>(d.rotationBox())}) {
        const QLayout* column = nullptr;
        // The layouts are nested. indexOf gives -1 unless the box is a direct item of the layout,
        // so the match is the innermost column and not a layout around it.
        for (QLayout* l : d.findChildren<QLayout*>())
            if (l->indexOf(box) >= 0)
                column = l;
        ASSERT_NE(column, nullptr) << box->text().toStdString();
        const int at = column->indexOf(box);
        // The picture is looked up at the index before the box, so the box must not be the first
        // item.
        ASSERT_GT(at, 0);
        const auto* picture = qobject_cast<QLabel*>(column->itemAt(at - 1)->widget());
        ASSERT_NE(picture, nullptr);
        // The argument selects the overload of QLabel::pixmap that returns a copy, not a pointer.
        const QPixmap shown = picture->pixmap(Qt::ReturnByValue);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.size(), QSize(64, 64)) << box->text().toStdString();
    }
}

} // namespace cam3d_dialog_test
