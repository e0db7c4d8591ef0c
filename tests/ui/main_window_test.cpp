// Draws the whole interface in a Dear ImGui context without a window or a
// graphics device, as the frame loop does, and checks the layout it makes.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "bench/stability_test.h"
#include "platform/processors.h"
#include "ui/app_state.h"
#include "ui/endurance_panel.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/profile_panel.h"
#include "ui/stability_panel.h"
#include "ui/theme.h"
#include "runs/readings_sampler.h"

namespace tessaron {
namespace {

// Has to stay above dejavu, which is built from it during static initialisation in the order of
// definition.
const std::string font_dir = TESSARON_TEST_FONT_DIR;
const FontFiles dejavu{font_dir + "/DejaVuSans.ttf", font_dir + "/DejaVuSansMono.ttf"};

// Gives a test its own context, state and history directory. SetUp leaves the fonts out, so a test
// calls load before its first frame; the tests that compare scales call TearDown and SetUp
// themselves to start over.
class HeadlessInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name keeps tests apart. Without shuffling the seed does not change between
        // runs, so a directory left by an interrupted run can have the same name and is removed
        // first.
        dir_ = std::filesystem::temp_directory_path() /
               ("tessaron_ui_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        apply_theme();
        state_ = std::make_unique<AppState>();
        state_->history = ResultHistory(dir_ / "history.json");
    }

    void TearDown() override
    {
        // The engine is stopped and the state destroyed before the context that owns its fonts and
        // the directory that holds its history.
        state_->engine.cancel();
        state_.reset();
        ImGui::DestroyContext();
        std::filesystem::remove_all(dir_);
    }

    // Fetching the texture builds the atlas that NewFrame needs. The assertion leaves only this
    // helper: the calling test is marked as failed but goes on.
    void load(float scale, const FontFiles& files)
    {
        load_fonts(*state_, scale, files);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ASSERT_NE(pixels, nullptr);
    }

    // One frame as the frame loop draws it.
    void frame(float width = 1600, float height = 900)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        if (state_->body_font != nullptr)
            ImGui::PushFont(state_->body_font);
        draw_main_window(*state_);
        if (state_->body_font != nullptr)
            ImGui::PopFont();
        ImGui::Render();
    }

    // Dear ImGui names a child after its parent, its own name and an id, as in "##main/##left_"
    // followed by hex digits, so the search goes by prefix. Windows nested in a column share that
    // prefix, but parents are kept before their children, so the first match is the column.
    // Returns null if the child was never submitted.
    static ImGuiWindow* child(const char* name)
    {
        const std::string prefix = std::string("##main/") + name + "_";
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (std::string(window->Name).rfind(prefix, 0) == 0)
                return window;
        return nullptr;
    }

    // Drawn windows: the main window and its three columns, unless too narrow to show them.
    static void expect_drawn(int windows = 4)
    {
        const ImDrawData* data = ImGui::GetDrawData();
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->Valid);
        // A lower bound, because child windows inside the columns add draw lists of their own.
        EXPECT_GE(data->CmdListsCount, windows);
        EXPECT_GT(data->TotalVtxCount, 0);
        EXPECT_GE(ImGui::GetIO().MetricsRenderWindows, windows);
    }

    std::filesystem::path dir_;
    std::unique_ptr<AppState> state_;
};

// Fonts keep fractions while style sizes are cut to whole pixels: at 1.5 the mono font goes from
// 15 to 22.5, but the vertical frame padding from 5 to 7, not 7.5.
TEST_F(HeadlessInterface, FontsAndStyleFollowTheScale)
{
    struct Case {
        float scale;
        float body, mono, score, title, padding, frame_x, frame_y, spacing_y;
    };
    for (const Case c : {Case{1.0f, 16, 15, 28, 24, 12, 8, 5, 6}, Case{1.5f, 24, 22.5f, 42, 36, 18, 12, 7, 9}}) {
        SCOPED_TRACE(c.scale);
        // A new context for each case, so that no font or style size carries over from the scale
        // before.
        TearDown();
        SetUp();
        load(c.scale, dejavu);
        EXPECT_EQ(state_->ui_scale, c.scale);
        ASSERT_NE(state_->body_font, nullptr);
        EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], state_->body_font); // the first font is the default
        EXPECT_FLOAT_EQ(state_->body_font->FontSize, c.body);
        EXPECT_FLOAT_EQ(state_->mono_font->FontSize, c.mono);
        EXPECT_FLOAT_EQ(state_->score_font->FontSize, c.score);
        EXPECT_FLOAT_EQ(state_->title_font->FontSize, c.title);
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_EQ(style.WindowPadding.x, c.padding);
        EXPECT_EQ(style.FramePadding.x, c.frame_x);
        EXPECT_EQ(style.FramePadding.y, c.frame_y);
        EXPECT_EQ(style.ItemSpacing.y, c.spacing_y);
        EXPECT_EQ(style.WindowBorderSize, 0.0f);
        EXPECT_EQ(style.ChildBorderSize, 1.0f);
    }
}

// One path names no file and the other is empty. Body and mono must still be two different fonts,
// while score and title share them. The frame at the end shows that the interface can draw with
// these fonts.
TEST_F(HeadlessInterface, MissingFontFilesFallBackToTheBuiltInFont)
{
    load(1.0f, FontFiles{font_dir + "/no-such-font.ttf", ""});
    ASSERT_NE(state_->body_font, nullptr);
    ASSERT_NE(state_->mono_font, nullptr);
    EXPECT_NE(state_->body_font, state_->mono_font);
    EXPECT_EQ(state_->score_font, state_->mono_font);
    EXPECT_EQ(state_->title_font, state_->body_font);
    frame();
    expect_drawn();
}

TEST_F(HeadlessInterface, ThemeColoursMatchTheClearColour)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.Colors[ImGuiCol_WindowBg].x, 0.051f);
    EXPECT_EQ(style.Colors[ImGuiCol_ChildBg].x, 0.078f);
    EXPECT_EQ(style.Colors[ImGuiCol_Text].x, 0.9f);
    EXPECT_EQ(style.Colors[ImGuiCol_PlotHistogram].y, 0.42f);
    // The theme keeps these accents both as floats and packed; the two forms must agree, since the
    // panel tests look for shapes by the packed value.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(accent_teal), accent_teal_packed);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(accent_orange), accent_orange_packed);
}

// The centre gets what the side columns and the reserve leave. At scale 1 and 1600 pixels the
// content is 1600 - 24 = 1576 wide, so the centre is 1576 - 280 - 320 - 24 = 952; at 1.5 it is
// 1564 - 420 - 480 - 36 = 628.
TEST_F(HeadlessInterface, ColumnsTakeTheirWidthsAtEveryScale)
{
    struct Case {
        float scale, display_width, left, right, reserve;
    };
    for (const Case c :
         {Case{1.0f, 1600, 280, 320, 24}, Case{1.5f, 1600, 420, 480, 36}, Case{1.0f, 1280, 280, 320, 24}}) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.display_width);
        TearDown();
        SetUp();
        load(c.scale, dejavu);
        // Dear ImGui sizes some things from the frame before, so the layout is measured after a
        // few frames.
        for (int i = 0; i < 3; ++i)
            frame(c.display_width, 900);
        expect_drawn();
        const ImGuiWindow* left = child("##left");
        const ImGuiWindow* centre = child("##center");
        const ImGuiWindow* right = child("##right");
        ASSERT_TRUE(left && centre && right);
        const float content = c.display_width - 2 * ImGui::GetStyle().WindowPadding.x;
        EXPECT_EQ(left->Size.x, c.left);
        EXPECT_EQ(right->Size.x, c.right);
        EXPECT_EQ(centre->Size.x, content - c.left - c.right - c.reserve);
        // Side by side, in order, each separated by the default spacing.
        EXPECT_EQ(centre->Pos.x, left->Pos.x + left->Size.x + ImGui::GetStyle().ItemSpacing.x);
        EXPECT_EQ(right->Pos.x, centre->Pos.x + centre->Size.x + ImGui::GetStyle().ItemSpacing.x);
        EXPECT_EQ(left->Pos.y, centre->Pos.y);
        EXPECT_EQ(left->Pos.y, right->Pos.y);
        // Down to the bottom of the window, less one pixel.
        EXPECT_EQ(left->Pos.y + left->Size.y, 900 - ImGui::GetStyle().WindowPadding.y - 1);
    }
}

// At 600 pixels the centre's share is already negative: 600 - 24 - 280 - 320 - 24 = -48. Only the
// main window is therefore required to be drawn.
TEST_F(HeadlessInterface, ANarrowWindowStillDraws)
{
    load(1.0f, dejavu);
    for (const float width : {600.0f, 300.0f, 1.0f}) {
        frame(width, 200);
        expect_drawn(1);
    }
}

TEST_F(HeadlessInterface, DrawsEveryFrameOfARunAndAfterIt)
{
    load(1.0f, dejavu);
    frame();
    expect_drawn();

    // Small enough to end soon: 96 x 64 pixels in tiles of 32 make 3 x 2 = 6 tiles at one sample
    // per pixel on one thread.
    BenchmarkConfig config;
    config.samples_per_pixel = 1;
    config.max_depth = 2;
    config.tile_size = 32;
    config.thread_count = 1;
    config.width = 96;
    config.height = 64;
    state_->engine.start(config);
    // So small a run may be over before this line, so a waiting result also counts as a start.
    ASSERT_TRUE(state_->engine.running.load() || state_->engine.result_ready.load());

    int frames_while_running = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state_->engine.running.load() && std::chrono::steady_clock::now() < deadline) {
        frame();
        expect_drawn();
        ++frames_while_running;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(state_->engine.running.load()) << "the small run did not finish";
    EXPECT_GT(frames_while_running, 0);
    // The engine has stopped by now, so these frames cover the interface after a run, from the
    // first one that meets the ended run.
    for (int i = 0; i < 5; ++i) {
        frame();
        expect_drawn();
    }
}

// At 1600 x 900 and 100 %, the left column shows everything without a scroll
// bar, whichever longer test it shows and however long the machine's names:
// at its fullest, both best scores, both scores disturbed with their marks
// and lines, the last run's energy under one, the machine's unusual
// conditions, the notice of other programs' work, a Cancel button and a
// stability test's verdict naming a faulty processor.
TEST_F(HeadlessInterface, TheLeftColumnFitsWithoutScrollingWhateverTheLongerTestsShow)
{
    // A second permitted processor is needed to have one to name as faulty. With fewer the
    // variable stays unset, and the wait for an error near the end is skipped too.
    const std::vector<LogicalProcessor> permitted = usable_processors().permitted;
    if (permitted.size() >= 2)
        ::setenv("TESSARON_TEST_FAULTY_CPU", std::to_string(processor_number(permitted[1])).c_str(), 1);
    // Other programs busy on a tenth more than the notice's threshold.
    state_ = std::make_unique<AppState>([reads = std::uint64_t{0}]() mutable -> std::optional<ProcessorAccounts> {
        // Both totals grow by the same amount with each read, so their proportion is the same
        // between any two reads, however often the sampler asks.
        ++reads;
        return ProcessorAccounts{{{{0, 0}, reads * 500'000'000, reads * 500'000'000, 0}}, 0, true};
    });
    // This state replaced the one from SetUp, so its history has to be pointed at the test's
    // directory again and its fonts loaded after that.
    state_->history = ResultHistory(dir_ / "history.json");
    // Dated one and a half seconds back, so that the next sample has a stretch of time behind it
    // to compare over.
    state_->sampler.sample(steady_seconds() - 1.5);
    load(1.0f, dejavu);
    // The probe fills in this machine's facts; then three long names replace its own, so the text
    // that has to fit does not depend on where the test runs.
    SystemInfo& info = state_->system_info;
    info = probe_system_info();
    info.cpu_name = "AMD Ryzen Threadripper PRO 7995WX 96-Cores";
    info.os_name = "Debian GNU/Linux 12 (bookworm) (Kernel 6.18.44-fc-v2633)";
    info.gpu_name = "llvmpipe (LLVM 15.0.6, 256 bits)";
    for (const char* type : {"single", "multi"}) {
        HistoryEntry entry;
        entry.type = type;
        entry.score = 12345;
        state_->history.append(entry);
    }
    state_->single_score = 12345;
    state_->multi_score = 123456;
    state_->score_energy =
        ScoreEnergy{true, PassEnergy{123456.7, 999.9, 123456.7, EnergyDomain::package, "powercap"}, 12.3};
    // ScrollMax follows from the content size of an earlier frame, hence several frames before
    // reading it. A missing column gives -1, which fails the comparison with 0 instead of passing
    // as a fit.
    const auto scroll_range = [this] {
        for (int i = 0; i < 3; ++i)
            frame();
        const ImGuiWindow* left = child("##left");
        return left == nullptr ? -1.0f : left->ScrollMax.y;
    };
    // Asks done() once more after the loop, so a condition met right at the deadline still counts.
    // A condition that draws frames therefore draws one more than the loop needed.
    const auto wait = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };

    for (const LongTestKind kind : {LongTestKind::stability, LongTestKind::endurance, LongTestKind::profile}) {
        state_->long_test.kind = kind;
        EXPECT_EQ(scroll_range(), 0.0f) << "idle";
    }

    // A Run Both whose phases were both disturbed, on battery in a power saver plan in a virtual machine.
    PassConditions disturbed;
    disturbed.cpu_share = 0.62;
    disturbed.disturbed = true;
    disturbed.reasons = {"other programs used 35 % of the processors during this run"};
    disturbed.cause = "others used 35 %";
    state_->single_score = 1234;
    state_->multi_score = 54321;
    state_->single_check.outcome = Verification::verified;
    state_->multi_check.outcome = Verification::verified;
    state_->single_conditions = disturbed;
    state_->multi_conditions = disturbed;
    MachineConditions unusual;
    unusual.power = {PowerSourceKind::battery, 54};
    unusual.plan.saving = true;
    unusual.virtual_machine = {true, "KVM"};
    state_->machine_conditions = unusual;
    EXPECT_EQ(scroll_range(), 0.0f) << "disturbed scores";
    // Without this check the column could fit merely because the notice had gone.
    ASSERT_TRUE(state_->sampler.notice()) << "the notice is shown in this state too";

    ASSERT_TRUE(start_endurance_series(*state_, true, {1000, 0.0}));
    EXPECT_EQ(scroll_range(), 0.0f) << "during a series";
    // Frames go on being drawn until the engine has stopped, so the next measurement sees the
    // ended series and the profile starts on an idle engine.
    state_->endurance.series->cancel(state_->engine);
    ASSERT_TRUE(wait([this] {
        frame();
        return !state_->engine.running.load();
    }));
    EXPECT_EQ(scroll_range(), 0.0f) << "after a series";

    // A profile's chart, table and summary fit under the progress line too.
    state_->long_test.kind = LongTestKind::profile;
    ASSERT_TRUE(start_profile(*state_));
    EXPECT_EQ(scroll_range(), 0.0f) << "during a profile";
    // Asks for the end of both the profile and the engine's run, so that the measurement below is
    // of a finished profile.
    ASSERT_TRUE(wait([this] {
        frame();
        return !profile_going(*state_) && !state_->engine.running.load();
    }));
    EXPECT_EQ(scroll_range(), 0.0f) << "after a profile";
    EXPECT_EQ(child("##center")->ScrollMax.y, 0.0f) << "the profile's findings in the centre";

    state_->long_test.kind = LongTestKind::stability;
    state_->long_test.length_of(LongTestKind::stability) = 3; // until stopped
    ASSERT_TRUE(start_stability_test(*state_));
    const StabilityState& test = state_->engine.stability();
    // Holds until every processor has at least one tile in its tally and, where a fault was set
    // up, an error has been counted, so the verdict is there to be measured. No frames are drawn
    // here; scroll_range draws them afterwards.
    ASSERT_TRUE(wait([&] {
        for (std::size_t i = 0; i < test.processor_count(); ++i)
            if (test.tally(i).tiles == 0)
                return false;
        return permitted.size() < 2 || test.error_count() > 0;
    }));
    EXPECT_EQ(scroll_range(), 0.0f) << "during a stability test";
    // This length has no end of its own, so the wait below would run to its deadline without the
    // cancel.
    state_->engine.cancel();
    ASSERT_TRUE(wait([this] { return !state_->engine.running.load(); }));
    EXPECT_EQ(scroll_range(), 0.0f) << "after a stability test";
}

} // namespace
} // namespace tessaron
