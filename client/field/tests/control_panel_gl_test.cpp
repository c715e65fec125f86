// The control bar's hover captions drawn through the map's panel pass in
// offscreen windows of the sizes players use (800 x 600, a wide 1920 x 1080
// and a low 640 x 100): each caption shows whole, over the buttons around
// it and inside the window; beside its button where it fits there, and
// moved inside the window where it would not.
//
// Every printable glyph of the test font fills its cell in white and every
// button picture is a colour of its own, so white pixels are the caption's
// and a button's colour is that button's.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "client/field/control_panel.h"
#include "client/field/tests/panels_fixture.h"
#include "client/field/tests/panels_gl_frame.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/startup_services.h"
#include "platform/testing/offscreen_gl.h"

namespace zarvo::testing {
namespace {

struct TColour {
    std::uint8_t R, G, B;
};

// The colour of each button picture; none is white, black or the
// background's dark blue.
constexpr TColour kPictureColours[bpCount] = {
    {200, 0, 0},   {0, 200, 0},   {100, 200, 0}, {0, 100, 200}, {200, 0, 100}, {200, 0, 200},
    {0, 0, 200},   {200, 200, 0}, {0, 200, 200}, {100, 0, 200}, {200, 100, 0}, {150, 150, 0},
    {0, 150, 150}, {150, 0, 150}, {90, 90, 90},  {150, 50, 50}, {50, 150, 50},
};

// A rectangle of pixels, origin bottom left; right and top are exclusive.
struct TPixelBox {
    int Left = 0, Bottom = 0, Right = 0, Top = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Top - Bottom; }
    bool Empty() const { return Right <= Left || Top <= Bottom; }
};

// The pixels of one frame, RGBA rows bottom up.
class TFramePixels {
public:
    TFramePixels(std::vector<std::uint8_t> pixels, int width, int height)
        : pixels_(std::move(pixels)), width_(width), height_(height) {}

    Pixel At(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    bool White(int x, int y) const { return NearColour(At(x, y), 255, 255, 255); }
    bool Is(int x, int y, TColour c) const { return NearColour(At(x, y), c.R, c.G, c.B, 8); }

    // The smallest box holding every pixel that matches.
    template <class Match>
    TPixelBox BoxOf(Match match) const {
        TPixelBox box{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (match(x, y)) {
                    box.Left = std::min(box.Left, x);
                    box.Bottom = std::min(box.Bottom, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Top = std::max(box.Top, y + 1);
                }
        return box;
    }
    TPixelBox WhiteBox() const {
        return BoxOf([this](int x, int y) { return White(x, y); });
    }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<std::uint8_t> pixels_;
    int width_;
    int height_;
};

// Where a button's caption is expected: beside the button, or moved so that
// its end meets the window's right edge, or its foot the bottom edge.
struct TCaptionCase {
    const char* Caption;
    bool MovingSegment;
    bool MovedLeft;
    bool MovedUp;
};
struct TWindowCase {
    int Width;
    int Height;
    std::vector<TCaptionCase> Buttons;
};
void PrintTo(const TWindowCase& c, std::ostream* os) { *os << c.Width << " x " << c.Height; }

// The buttons at both ends of the bar's rows in the main segment (Attack and
// Clear Activity, with Move, which the Other button sat over) and in the
// moving segment (Clear Movement and Cancel).
const TWindowCase kWindows[] = {
    {800,
     600,
     {{"Attack (A)", false, false, false},
      {"Move (M)", false, false, false},
      {"Clear Activity (X)", false, true, false},
      {"Clear Movement", true, true, false},
      {"Cancel (C)", true, true, false}}},
    {1920,
     1080,
     {{"Attack (A)", false, false, false},
      {"Move (M)", false, false, false},
      {"Clear Activity (X)", false, true, false},
      {"Clear Movement", true, false, false},
      {"Cancel (C)", true, false, false}}},
    // The bar stands 5 pixels above the bottom: the captions of its lower
    // row would hang below the window.
    {640,
     100,
     {{"Attack (A)", false, false, false},
      {"Clear Activity (X)", false, true, true},
      {"Clear Movement", true, true, false},
      {"Cancel (C)", true, true, true}}},
};

class ControlBarCaptionGLTest : public PanelsTest, public ::testing::WithParamInterface<TWindowCase> {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        width = GetParam().Width;
        height = GetParam().Height;
        ASSERT_TRUE(gl.Create(width, height)) << gl.error();
        SetUpPanelsGL(width, height);
        // The field sets the default advance from the window's width.
        savedTextScale = TextScale.load();
        TextScale = 12.0f / static_cast<float>(width) * 2.0f;
        WriteWhiteFontSheets(ProgramFolder);
        for (int picture = 0; picture < bpCount; ++picture) {
            const TButtonPictureFile& file = kButtonPictures[picture];
            const TColour c = kPictureColours[picture];
            WriteImage(file.File, file.Pixels, file.Pixels, c.R, c.G, c.B);
        }
        map = NewPanelMap();
        bar = ControlPanelOf(map);
        ASSERT_NE(bar, nullptr);
        bar->UpdateLayout();
        SelectOnly(map, {Creature(map)});
    }
    void TearDown() override {
        FreeBitmapFonts();
        TextScale = savedTextScale;
        PanelsTest::TearDown();
        gl.Destroy();
    }

    TFramePixels Frame() {
        RenderPanelsFrame(map);
        return TFramePixels(gl.ReadPixels(), width, height);
    }

    // The caption drawn alone in the middle of an empty window.
    TPixelBox WholeCaption(const std::string& caption) {
        ClearToPanelsBackground();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        DrawText(caption, 0, -0.9f, 0.0f, 0.0f);
        return TFramePixels(gl.ReadPixels(), width, height).WhiteBox();
    }

    TZPanel* ShownButton(const std::string& caption) {
        for (TBasePanel* panel : ShownPanels(*bar)) {
            auto* button = dynamic_cast<TZPanel*>(panel);
            if (button && button->Caption == caption) return button;
        }
        return nullptr;
    }

    // The colour of the picture a button of the bar shows.
    TColour PictureColour(const TZPanel* button) const {
        const std::pair<const TZPanel*, TButtonPicture> faces[] = {
            {bar->AttackButton, bpAttack},
            {bar->MoveButton, bpMove},
            {bar->ClearActivityButton, bpClear},
            {bar->ClearMovementButton, bpClear},
            {bar->CancelButton, bpCancel},
        };
        for (const auto& [panel, picture] : faces)
            if (panel == button) return kPictureColours[picture];
        ADD_FAILURE() << "no picture for " << (button ? button->Caption : std::string("nothing"));
        return {255, 255, 255};
    }

    platform::testing::OffscreenGL gl;
    int width = 0;
    int height = 0;
    float savedTextScale = 0.02f;
    TWorld* map = nullptr;
    TControlPanel* bar = nullptr;
};

TEST_P(ControlBarCaptionGLTest, ACaptionShowsWholeOverTheBarAndInsideTheWindow) {
    for (const TCaptionCase& c : GetParam().Buttons) {
        SCOPED_TRACE(c.Caption);
        bar->SetMode(c.MovingSegment ? static_cast<TBasePanel*>(bar->MoveButton) : nullptr);
        TZPanel* button = ShownButton(c.Caption);
        ASSERT_NE(button, nullptr);
        const TPixelBox whole = WholeCaption(c.Caption);
        ASSERT_FALSE(whole.Empty());

        // The button's picture, before its caption lies over it.
        const TFramePixels plain = Frame();
        const TColour colour = PictureColour(button);
        const TPixelBox face = plain.BoxOf([&](int x, int y) { return plain.Is(x, y, colour); });
        ASSERT_FALSE(face.Empty());

        button->Hovered = 1;
        // First with the other buttons hidden and without the button's own
        // picture, so that nothing but the edges of the window can take
        // anything from the caption.
        std::vector<TBasePanel*> others;
        for (TBasePanel* panel : ShownPanels(*bar))
            if (panel != button && panel->OnGround) others.push_back(panel);
        for (TBasePanel* panel : others) panel->OnGround = 0;
        const std::uint32_t picture = std::exchange(button->ImageList, 0u);
        const TFramePixels alone = Frame();
        button->ImageList = picture;
        for (TBasePanel* panel : others) panel->OnGround = 1;
        const TFramePixels amid = Frame();
        button->Hovered = 0;

        // Whole: as wide and high as when drawn in the middle of the window.
        const TPixelBox caption = alone.WhiteBox();
        EXPECT_NEAR(caption.Width(), whole.Width(), 1);
        EXPECT_EQ(caption.Height(), whole.Height());
        // Over its button and the buttons around it: none of its pixels is
        // covered.
        int covered = 0;
        for (int y = caption.Bottom; y < caption.Top; ++y)
            for (int x = caption.Left; x < caption.Right; ++x)
                if (alone.White(x, y) && !amid.White(x, y)) ++covered;
        EXPECT_EQ(covered, 0);

        // Beside the button: from half its width across, half its height
        // down; or moved inside the window.
        const float besideX = static_cast<float>(face.Left) + static_cast<float>(face.Width()) * 0.5f;
        const float besideY = static_cast<float>(face.Bottom) - static_cast<float>(face.Height()) * 0.5f;
        if (c.MovedLeft) {
            EXPECT_GE(caption.Right, width - 1);
            EXPECT_LT(static_cast<float>(caption.Left), besideX - 1.0f);
        } else {
            EXPECT_NEAR(static_cast<float>(caption.Left), besideX, 1.0f);
        }
        if (c.MovedUp) {
            EXPECT_EQ(caption.Bottom, 0);
            EXPECT_LT(besideY, -1.0f);
        } else {
            EXPECT_NEAR(static_cast<float>(caption.Bottom), besideY, 1.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ControlBarCaptionGLTest, ::testing::ValuesIn(kWindows));

}  // namespace
}  // namespace zarvo::testing
