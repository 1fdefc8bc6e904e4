#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Dialogs/CubeMapCreator.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace cube_map_creator_test {

using apptest::App;

const char* const kFaces[] = {"tfPosX", "tfNegX", "tfPosY", "tfNegY", "tfPosZ", "tfNegZ"};
const QColor kRed(255, 0, 0, 255);

// Face images made by ImageMagick and a cube-map DDS assembled by nvassemble, made once.
class Images {
public:
    static Images& Get() {
        static Images images;
        return images;
    }
    std::string path(const std::string& name) const { return m_dir.sub(name); }

private:
    Images() {
        make("big.png", "64x64", "png");
        make("big.jpg", "64x64", "jpg");
        make("half.png", "32x32", "png");
        make("wide.png", "64x32", "png");
        make("face.bmp", "16x16", "bmp");
        make("small.png", "8x8", "png");
        const std::string f = path("small.png");
        const auto r =
            svtest::RunProcess({"nvassemble", "-cube", f, f, f, f, f, f, "-o", path("cube.dds")});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    void make(const std::string& name, const std::string& size, const std::string& kind) {
        const auto r = svtest::RunProcess(
            {"convert", "-size", size, "gradient:blue-white", kind + ":" + path(name)});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    svtest::TempDir m_dir{"cubemap"};
};

class CubeMapCreatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        Images::Get();
        dialog = std::make_unique<orv::CubeMapCreator>(QString::fromStdString(skies.path()));
        dialog->show();
    }
    QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    void setFaces(const std::vector<std::string>& files) {
        for (int i = 0; i < 6; ++i)
            field(kFaces[i])->setText(QString::fromStdString(
                files[i].empty() ? std::string() : Images::Get().path(files[i])));
    }
    static bool red(QLineEdit* edit) {
        return edit->palette().color(edit->backgroundRole()) == kRed;
    }
    void ok() { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

    svtest::TempDir skies{"skies"};
    std::unique_ptr<orv::CubeMapCreator> dialog;
    svtest::ScopedPrompt prompt;
};

TEST_F(CubeMapCreatorTest, FormAndAccessors) {
    EXPECT_EQ(dialog->windowTitle(), "Create Sky Cubemap");
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog->ApplyAsActive());
    dialog->findChild<QCheckBox*>("cbApplyAsActive")->setChecked(false);
    EXPECT_FALSE(dialog->ApplyAsActive());
    field("tfName")->setText("Sky_01");
    setFaces({"big.png", "half.png", "wide.png", "face.bmp", "small.png", "big.jpg"});
    EXPECT_EQ(dialog->GetName(), "Sky_01");
    EXPECT_EQ(dialog->GetPosXImage().toStdString(), Images::Get().path("big.png"));
    EXPECT_EQ(dialog->GetNegXImage().toStdString(), Images::Get().path("half.png"));
    EXPECT_EQ(dialog->GetPosYImage().toStdString(), Images::Get().path("wide.png"));
    EXPECT_EQ(dialog->GetNegYImage().toStdString(), Images::Get().path("face.bmp"));
    EXPECT_EQ(dialog->GetPosZImage().toStdString(), Images::Get().path("small.png"));
    EXPECT_EQ(dialog->GetNegZImage().toStdString(), Images::Get().path("big.jpg"));
}

TEST_F(CubeMapCreatorTest, NamesAreWordsOtherThanNone) {
    setFaces({"big.png", "big.png", "big.png", "big.png", "big.png", "big.jpg"});
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& c :
         {Case{"a b", false}, Case{"a-b", false}, Case{"a.b", false}, Case{"none", false},
          Case{"None", false}, Case{"NONE", false}, Case{"", false}, Case{"Sky_01", true}}) {
        SCOPED_TRACE(c.name);
        field("tfName")->setText(QString::fromLatin1(c.name));
        field("tfName")->setPalette(QPalette()); // the empty name changes no text
        ok();
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(red(field("tfName")), !c.accepted);
        EXPECT_TRUE(prompt->requests().empty()); // a bad name adds no line and no box
    }
}

TEST_F(CubeMapCreatorTest, FacesAreCheckedInOrderAndReportedInOneBox) {
    struct Case {
        const char* what;
        std::vector<std::string> faces;
        std::vector<bool> red;
        std::wstring lines; // empty: no box
    };
    const std::wstring head = L"Cubemap creation failed due to invalid image file entries: \n";
    const std::vector<Case> cases = {
        {"one empty",
         {"", "big.png", "big.png", "big.png", "big.png", "big.png"},
         {true, false, false, false, false, false},
         L""},
        {"missing right, left sets the reference",
         {"missing.png", "big.png", "big.jpg", "half.png", "big.png", "big.png"},
         {true, false, false, true, false, false},
         L"\n   Right image: File not found.\n   Bottom image: Dimensions must be equal to the "
         L"dimenions of the first input file."},
        {"cube map and bitmap",
         {"big.png", "cube.dds", "big.png", "face.bmp", "big.png", "big.png"},
         {false, true, false, true, false, false},
         L"\n   Left image: Corrupted or unknown image format.\n   Bottom image: Corrupted or "
         L"unknown image format."},
        {"not square, no reference",
         {"wide.png", "half.png", "half.png", "big.png", "half.png", "half.png"},
         {true, false, false, true, false, false},
         L"\n   Right image: Width and height must be equal.\n   Bottom image: Dimensions must "
         L"be equal to the dimenions of the first input file."},
        {"back and front",
         {"big.png", "big.png", "big.png", "big.png", "", "missing.jpg"},
         {false, false, false, false, true, true},
         L"\n   Back image: File not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialog = std::make_unique<orv::CubeMapCreator>(QString::fromStdString(skies.path()));
        dialog->show();
        field("tfName")->setText("Sky_01");
        setFaces(c.faces);
        const std::size_t before = prompt->requests().size();
        if (!c.lines.empty())
            prompt->answerMessage(orv::UiPrompt::Ok);
        ok();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_TRUE(dialog->isVisible());
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(red(field(kFaces[i])), c.red[i]) << kFaces[i];
        const auto requests = prompt->requests();
        if (c.lines.empty()) {
            EXPECT_EQ(requests.size(), before);
            continue;
        }
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().title, L"Invalid Input Images");
        EXPECT_EQ(requests.back().icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(requests.back().buttons, orv::UiPrompt::Ok);
        EXPECT_EQ(requests.back().text, head + c.lines);
    }
}

TEST_F(CubeMapCreatorTest, AllEmptyMarksSixFieldsWithoutABoxAndEditingRestores) {
    field("tfName")->setText("Sky");
    ok();
    for (const char* name : kFaces)
        EXPECT_TRUE(red(field(name))) << name;
    EXPECT_TRUE(prompt->requests().empty());
    const QColor normal = QLineEdit().palette().color(QPalette::Base);
    field("tfNegY")->setText("x");
    EXPECT_FALSE(red(field("tfNegY")));
    EXPECT_EQ(field("tfNegY")->palette().color(QPalette::Base), normal);
    EXPECT_TRUE(red(field("tfPosY")));
}

TEST_F(CubeMapCreatorTest, ExistingNameAsksBeforeOverwriting) {
    std::fclose(std::fopen(skies.sub("Sky.dds").c_str(), "w"));
    setFaces({"big.png", "big.png", "big.png", "big.png", "big.png", "big.jpg"});
    field("tfName")->setText("Sky");
    prompt->answerMessage(orv::UiPrompt::No);
    ok();
    ASSERT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(prompt->requests()[0].title, L"");
    EXPECT_EQ(prompt->requests()[0].text,
              L"A cubemap with the given name already exists.\nOverwrite the existing file?");
    EXPECT_EQ(prompt->requests()[0].buttons, orv::UiPrompt::Yes | orv::UiPrompt::No);
    EXPECT_EQ(prompt->requests()[0].defaultButton, orv::UiPrompt::Yes);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->GetName(), "Sky");

    // Names compare exactly, as the file names do.
    field("tfName")->setText("sky");
    ok();
    EXPECT_EQ(prompt->requests().size(), 1u);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    dialog->show();
    field("tfName")->setText("Sky");
    prompt->answerMessage(orv::UiPrompt::Yes);
    ok();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(CubeMapCreatorTest, BrowsingOffersImagesAndRemembersTheFolder) {
    const std::wstring chosen = svtest::WidenUtf8(Images::Get().path("big.png"));
    prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {chosen});
    dialog->findChild<QPushButton*>("bttNegZ")->click();
    EXPECT_EQ(dialog->GetNegZImage().toStdWString(), chosen);
    prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {});
    dialog->findChild<QPushButton*>("bttPosX")->click();
    EXPECT_TRUE(dialog->GetPosXImage().isEmpty());
    const auto requests = prompt->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, L"Set negative z image for back plane of the sky box");
    EXPECT_EQ(requests[0].text, L"");
    EXPECT_EQ(requests[0].filter,
              L"Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.dds);;All Files (*.*)");
    EXPECT_EQ(requests[1].title, L"Set positive x image for right plane of the sky box");
    EXPECT_EQ(requests[1].text,
              svtest::WidenUtf8(Images::Get().path(""))
                  .substr(0, svtest::WidenUtf8(Images::Get().path("")).size() - 1));
}

} // namespace cube_map_creator_test
