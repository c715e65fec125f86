// The editor opens every model of the default data set (every .cgm under
// the build's bin/Models, whoever made it) as its Open command does, and its
// view shows it: at the zoom the file keeps for the editor, which frames the
// model, the view grabbed from the screen holds the model's pixels over its
// grey background.
//
// Model > Centre and Model > Rotate > Z+ Up on the human figures keep every
// frame of their walk, and so does a save and reopen.
//
// Needs a display (xvfb-run) and the data set in bin/ (ZARVO_BIN_DIR).
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/tests/data_set_files.h"
#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/tests/editor_test_support.h"
#include "engine/animation.h"
#include "engine/model_editing.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

const fs::path kBin{ZARVO_BIN_DIR};

using testing::SpinUntil;
using vn3d::TVector3;

// A main window on the display for the test.
using EditorViewsTest = testing::EditorOnScreenTest;

TEST_F(EditorViewsTest, EveryModelOfTheDataSetOpensAndShows) {
    const std::vector<fs::path> files = zarvo::assets::testing::DataSetModelFiles(kBin);
    ASSERT_GE(files.size(), 40u) << "the data set's models are missing from " << kBin;
    for (const fs::path& file : files) {
        const std::string name = fs::relative(file, kBin).string();
        SCOPED_TRACE(name);
        form->OpenModel(file.u16string());
        ASSERT_NE(form->Model(), nullptr) << "the editor could not open it";
        TEditorView& view = form->View();
        ASSERT_TRUE(SpinUntil([&] { return view.RenderThreadExists() && CurrentModel.load() == form->Model(); }));
        // The view shows -1 .. 1 across its shorter side times the zoom:
        // the file's zoom brings the model's farthest corner to 0.9,
        // whatever the zoom of the model opened before.
        const vn3d::TModelRecord* model = form->Model();
        const float reach = std::max({std::fabs(model->BoundsMin.x), std::fabs(model->BoundsMax.x),
                                      std::fabs(model->BoundsMin.y), std::fabs(model->BoundsMax.y),
                                      std::fabs(model->BoundsMin.z), std::fabs(model->BoundsMax.z), 0.001f});
        const float zoom = view.DisplayPanel.Zoom.load();
        EXPECT_NEAR(zoom * reach, 0.9f, 0.01f);
        ASSERT_TRUE(SpinUntil([&] { return view.ViewWidth > 0; }));
        const QImage shot = testing::ViewShot(*form);
        ASSERT_FALSE(shot.isNull());
        if (const char* folder = std::getenv("ZARVO_EDITOR_SHOTS"))
            shot.save(QString::fromLocal8Bit(folder) + "/" + QString::fromStdString(file.stem().string()) + ".png");
        // The background is the view's grey; the model covers a good part of
        // the rectangle its box spans on the screen, seen from the front (a
        // model unit is half the view's shorter side times the zoom).
        int shown = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                if (std::abs(p.red() - 128) + std::abs(p.green() - 128) + std::abs(p.blue() - 128) > 12) ++shown;
            }
        const double unit = 0.5 * std::min(shot.width(), shot.height());
        const double box = (model->BoundsMax.x - model->BoundsMin.x) * zoom * unit *
                           (model->BoundsMax.y - model->BoundsMin.y) * zoom * unit;
        EXPECT_GT(shown, std::max(20.0, box * 0.03));
    }
}

using TDrawnFigure = std::map<std::int32_t, std::vector<vn3d::testing::TDrawnVertex>>;

// The open model's drawn figure at every frame of its animation "walk".
std::vector<TDrawnFigure> WalkFrames(TMainForm& form) {
    vn3d::TModelRecord* m = form.Model();
    int walk = -1;
    for (std::size_t a = 0; a < m->Animations.size(); ++a)
        if (vn3d::GetModelString(m, m->Animations[a].NameId) == u"walk") walk = static_cast<int>(a);
    EXPECT_GE(walk, 0);
    std::vector<TDrawnFigure> frames;
    if (walk < 0) return frames;
    for (std::int32_t frame = 0; frame < m->Animations[static_cast<std::size_t>(walk)].Length; ++frame) {
        m->CurrentFrame = -1;
        vn3d::GoToAnimationFrame(m, walk, frame);
        frames.push_back(vn3d::testing::DrawnVertices(m));
    }
    vn3d::StartAnimation(m, 0);
    return frames;
}

TEST_F(EditorViewsTest, CentreAndRotateKeepTheHumansWalkingThroughASave) {
    QTemporaryDir dir;
    for (const char* name : {"Human_Male01.cgm", "Human_Female03.cgm"}) {
        SCOPED_TRACE(name);
        const std::u16string file = testing::TempFile(dir, name);
        ASSERT_TRUE(fs::copy_file(kBin / "Models" / name, fs::path(file)));
        form->OpenModel(file);
        ASSERT_NE(form->Model(), nullptr);
        const std::vector<TDrawnFigure> before = WalkFrames(*form);
        ASSERT_GT(before.size(), 4u);
        vn3d::ComputeModelBounds(form->Model());
        const TVector3 c{(form->Model()->BoundsMin.x + form->Model()->BoundsMax.x) / 2,
                         (form->Model()->BoundsMin.y + form->Model()->BoundsMax.y) / 2,
                         (form->Model()->BoundsMin.z + form->Model()->BoundsMax.z) / 2};
        form->Action("&Model/&Centre")->trigger();
        form->Action("&Model/&Rotate/Z+ Up")->trigger();
        // Moved by minus the centre, then turned: (x, y, z) -> (x, z, -y).
        auto expectWalk = [&] {
            const std::vector<TDrawnFigure> after = WalkFrames(*form);
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t frame = 0; frame < before.size(); ++frame)
                for (const auto& [id, vertices] : before[frame])
                    for (std::size_t i = 0; i < vertices.size(); ++i) {
                        const TVector3 p = vertices[i].Position;
                        const TVector3 q = after[frame].at(id).at(i).Position;
                        ASSERT_LT(std::fabs(q.x - (p.x - c.x)) + std::fabs(q.y - (p.z - c.z)) +
                                      std::fabs(q.z + (p.y - c.y)),
                                  1e-5f)
                            << "frame " << frame << " element " << id << " vertex " << i;
                    }
        };
        expectWalk();
        ASSERT_TRUE(form->SaveModel());
        form->OpenModel(file);
        SCOPED_TRACE("saved and opened again");
        expectWalk();
    }
}

}  // namespace
}  // namespace vantor
