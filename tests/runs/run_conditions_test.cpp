/*
 * Checks how a timed pass is judged disturbed or not, and the wording shown for it. Synthetic
 * figures go straight into judge_pass, which turns them into a verdict, reasons, notes and a short
 * cause. Further tests follow the path before that: two readings of the processors' accounts, one
 * on each side of the timing, become figures through pass_figures, first with made-up accounts and
 * then with a real run. The last tests cover the use sampled between runs, the notice made from
 * it, and the two texts describing the machine's power, plan and virtualisation. Expected texts
 * are compared in full, so a change of wording or rounding shows up here.
 */
#include "runs/run_conditions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runs/started_run.h"

namespace tessaron {
namespace {

using Strings = std::vector<std::string>;

// A pass of workers on processors, each rendering seconds_each, on a
// processor share of that time; others and steal between the readings over
// the processors' time (none: the accounts unread).
PassFigures figures(std::int32_t workers, std::int32_t processors, double seconds_each, std::optional<double> share,
                    std::optional<double> others, std::optional<double> steal = 0.0)
{
    PassFigures f;
    f.workers = workers;
    f.single_core = workers == 1;
    f.processors = processors;
    // Summed over the workers, not elapsed time: 15 workers at 2.0 s each give 30 s. The share
    // below is taken of this sum, so 0.99 of it becomes 29.7 s of processor time.
    f.busy_ns = std::llround(seconds_each * workers * 1e9);
    if (share)
        f.processor_ns = std::llround(*share * static_cast<double>(f.busy_ns));
    // Without a figure for the others the whole use stays unset, and the steal argument is dropped
    // with it, even its default of 0.0. An empty steal beside a known others figure is a different
    // case: accounts read, but steal not accounted.
    if (others) {
        ProcessorUse use;
        use.others_share = *others;
        use.steal_share = steal;
        // The time between the readings, a little more than the rendering.
        use.seconds = processors * seconds_each * 1.02;
        use.counted = processors;
        f.use = use;
    }
    return f;
}

// Works on its own copy, so it can wrap a call of figures() inside the table. Workers and
// processors stay as given; the limit alone changes what the workers could have had.
PassFigures limited(PassFigures f, double limit)
{
    f.cpu_limit = limit;
    return f;
}

TEST(RunConditions, TheVerdictAndItsReasons)
{
    // The holder's name comes from the same function the messages use, so the expected notes hold
    // whatever it returns.
    const std::string limit = std::string("the CPU limit of this ") + cpu_limit_holder();
    struct Case {
        const char* name;
        PassFigures figures;
        // Empty means no verdict could be given, which is not the same as false; the comparison
        // below keeps the two apart.
        std::optional<bool> disturbed;
        Strings reasons;
        Strings notes;
    };
    // Cases come in pairs around each threshold, where the threshold itself still passes: a share
    // of 0.90, steal of 0.05. Comparison comes before rounding, so 0.8999 is disturbed although
    // its text says 90 %. The share is measured against what the workers could have had: 15
    // processors for 16 workers give 0.9375 (94 %), so 0.93 is fine; a limit of 1.5 for 2 workers
    // gives 0.75, so 0.74 is fine and 0.60 is not. For a single worker on 5 processors, others at
    // 0.21 of all are 0.21 / 0.8 = 26 % of the remaining four.
    const Case cases[] = {
        {"alone", figures(15, 15, 2.0, 0.99, 0.01), false, {}, {}},
        {"beside seven busy loops",
         figures(15, 15, 3.0, 0.64, 0.45),
         true,
         {"other programs used 45 % of the processors during this run",
          "its workers were on a processor 64 % of the time"},
         {}},
        {"share at its threshold", figures(15, 15, 2.0, 0.90, 0.05), false, {}, {}},
        {"share just below it",
         figures(15, 15, 2.0, 0.8999, 0.08),
         true,
         {"other programs used 8 % of the processors during this run",
          "its workers were on a processor 90 % of the time"},
         {}},
        // The loss has another cause (the program's own drawing, say): the
        // others are not blamed for it.
        {"off a processor, others hardly there",
         figures(8, 8, 2.0, 0.80, 0.01),
         true,
         {"its workers were on a processor 80 % of the time"},
         {}},
        // Idle-priority work filling the processors that the last tiles leave idle.
        {"others only in the time left free", figures(15, 15, 2.0, 0.99, 0.30), false, {}, {}},
        {"steal at its threshold", figures(4, 4, 2.0, 0.96, 0.0, 0.05), false, {}, {}},
        {"steal above it marks the pass by itself",
         figures(4, 4, 2.0, 0.96, 0.0, 0.08),
         true,
         {"the virtual machine's host kept 8 % of its processors' time (steal)"},
         {}},
        {"steal that took the workers' time",
         figures(4, 4, 2.0, 0.80, 0.02, 0.15),
         true,
         {"the virtual machine's host kept 15 % of its processors' time (steal)",
          "its workers were on a processor 80 % of the time"},
         {}},
        // Single-core: the other processors' time is 4 of 5 processors'.
        {"single, others at their threshold", figures(1, 5, 2.0, 0.99, 0.20), false, {}, {}},
        {"single, others above it",
         figures(1, 5, 2.0, 0.99, 0.21),
         true,
         {"other programs kept the other processors busy 26 % of the time"},
         {}},
        // taskset -c 0 beside a busy loop bound to processor 0.
        {"one processor shared with a loop",
         figures(1, 1, 2.0, 0.5, 0.5),
         true,
         {"other programs used 50 % of the processors during this run",
          "its worker was on a processor 50 % of the time"},
         {}},
        // More workers than processors (--threads): measured against what they could have had.
        {"shared processors", figures(16, 15, 2.0, 0.93, 0.01), false, {}, {"its 16 workers shared 15 processors"}},
        {"shared processors and others",
         figures(16, 15, 2.0, 0.50, 0.40),
         true,
         {"other programs used 40 % of the processors during this run",
          "its workers were on a processor 50 % of the time (they could have had 94 %)"},
         {"its 16 workers shared 15 processors"}},
        // 1.5 processors' time rounded up to 2 workers: what the limit takes disturbs nothing.
        {"under a CPU limit",
         limited(figures(2, 15, 2.0, 0.74, 0.60), 1.5),
         false,
         {},
         {limit + " allowed 1.5 processors for its 2 workers"}},
        {"under a CPU limit, less still",
         limited(figures(2, 15, 2.0, 0.60, 0.60), 1.5),
         true,
         {"its workers were on a processor 60 % of the time (they could have had 75 %)"},
         {limit + " allowed 1.5 processors for its 2 workers"}},
        {"half a second each",
         figures(15, 15, 0.5, 0.5, 0.5),
         true,
         {"other programs used 50 % of the processors during this run",
          "its workers were on a processor 50 % of the time"},
         {}},
        {"too short to tell", figures(15, 15, 0.49, 0.5, 0.5), std::nullopt, {}, {}},
        {"processor time unknown", figures(15, 15, 2.0, std::nullopt, 0.5), std::nullopt, {}, {}},
        {"accounts unread",
         figures(15, 15, 2.0, 0.70, std::nullopt),
         true,
         {"its workers were on a processor 70 % of the time"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PassConditions conditions = judge_pass(c.figures);
        EXPECT_EQ(conditions.disturbed, c.disturbed);
        EXPECT_EQ(conditions.reasons, c.reasons);
        EXPECT_EQ(conditions.notes, c.notes);
        // The explanation for a missing verdict is present exactly when the verdict is missing, so
        // a caller can show it without a further check.
        EXPECT_EQ(conditions.undecided.empty(), c.disturbed.has_value()) << conditions.undecided;
    }
}

// The first reason in a few words, for the window's narrow column.
TEST(RunConditions, TheCauseInAFewWords)
{
    // Where several reasons apply, the cause follows the first: at a share of 0.64 with others at
    // 0.45 it names the others, not the lost processor time. An undisturbed pass has an empty
    // cause.
    const struct {
        const char* name;
        PassFigures figures;
        const char* cause;
    } cases[] = {
        {"other programs", figures(15, 15, 3.0, 0.64, 0.45), "others used 45 %"},
        {"beside a single worker", figures(1, 5, 2.0, 0.99, 0.21), "others busy 26 %"},
        {"steal", figures(4, 4, 2.0, 0.96, 0.0, 0.08), "host kept 8 % (steal)"},
        {"off a processor alone", figures(8, 8, 2.0, 0.80, 0.01), "on a processor 80 %"},
        {"undisturbed", figures(15, 15, 2.0, 0.99, 0.01), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge_pass(c.figures).cause, c.cause) << c.name;
}

TEST(RunConditions, FiguresNotKnownSayWhy)
{
    // Four workers at 0.4 s sum to 1.6 s, but the limit applies to each worker's time, hence 0.40
    // s in the text. The pass gets no verdict, yet its measured share is still reported.
    const PassConditions short_pass = judge_pass(figures(4, 4, 0.4, 0.99, 0.01));
    EXPECT_EQ(short_pass.undecided, "too short to tell: its workers rendered 0.40 s each, under the 0.5 s it takes");
    ASSERT_TRUE(short_pass.cpu_share.has_value());
    EXPECT_NEAR(*short_pass.cpu_share, 0.99, 1e-9);

    // Each missing figure carries its own explanation. The verdict rests on the workers' share, so
    // its explanation repeats that one and not the one about the accounts.
    const PassConditions unread = judge_pass(figures(4, 4, 2.0, std::nullopt, std::nullopt));
    EXPECT_FALSE(unread.cpu_share || unread.others_share || unread.steal_share);
    EXPECT_EQ(unread.cpu_share_unknown, "the workers' processor time is not known");
    EXPECT_EQ(unread.undecided, unread.cpu_share_unknown);
    EXPECT_EQ(unread.others_share_unknown, "the system's accounts of the processors could not be read");
    EXPECT_EQ(unread.steal_share_unknown, unread.others_share_unknown);

    // The accounts were read but hold no steal figure: this gives a different text from unreadable
    // accounts, and the others' share stays available.
    const PassConditions windows = judge_pass(figures(4, 4, 2.0, 0.99, 0.01, std::nullopt));
    EXPECT_EQ(windows.steal_share_unknown, "the system does not account steal time");
    ASSERT_TRUE(windows.others_share.has_value());

    // The limit of 8 processors does not hold back 4 workers, but its presence alone withholds the
    // others' share. Steal is still reported.
    const PassConditions container = judge_pass(limited(figures(4, 4, 2.0, 0.99, 0.3, 0.01), 8.0));
    EXPECT_FALSE(container.others_share.has_value());
    EXPECT_EQ(container.others_share_unknown, std::string("not counted under the CPU limit of this ") +
                                                  cpu_limit_holder() + ": the processors are shared by arrangement");
    EXPECT_EQ(container.steal_share, 0.01);
    EXPECT_TRUE(container.notes.empty()); // a limit above the workers took nothing
}

TEST(RunConditions, AFinishedRunsFiguresOverItsPermittedProcessors)
{
    BenchmarkResult result;
    result.threads = 2;
    result.busy_ns = 4'000'000'000;
    result.processor_ns = 3'000'000'000;
    TimingAccounts accounts;
    accounts.before = ProcessorAccounts{{{{0, 0}, 0, 0, 0}, {{0, 1}, 0, 0, 0}, {{0, 2}, 0, 0, 0}}, 0, true};
    accounts.after = ProcessorAccounts{{{{0, 0}, 1'500'000'000, 500'000'000, 0},
                                        {{0, 1}, 1'000'000'000, 1'000'000'000, 0},
                                        {{0, 2}, 2'000'000'000, 0, 0}},
                                       1'000'000'000,
                                       true};
    // Three processors exist and two are permitted. The third, busy for its full 2 s, must stay
    // out of the sums: counting it would give (4.5 - 1) / 6, about 0.58, instead of 0.375.
    const UsableProcessors usable = make_usable_processors(3, {{0, 0}, {0, 1}}, std::nullopt);
    const PassFigures f = pass_figures(result, accounts, usable);
    EXPECT_FALSE(f.single_core);
    EXPECT_EQ(f.workers, 2);
    EXPECT_EQ(f.processors, 2);
    EXPECT_EQ(f.busy_ns, 4'000'000'000);
    EXPECT_EQ(f.processor_ns, 3'000'000'000);
    EXPECT_EQ(f.cpu_limit, std::nullopt);
    ASSERT_TRUE(f.use.has_value());
    EXPECT_EQ(f.use->counted, 2);
    EXPECT_NEAR(f.use->others_share, 0.375, 1e-12); // (2.5 s busy - 1 s own) / 4 s
    // A reading missing: no use.
    accounts.after.reset();
    EXPECT_FALSE(pass_figures(result, accounts, usable).use.has_value());
    result.threads = 1;
    // The second reading is still missing here, so the single-core flag and the limit are shown
    // not to depend on the accounts.
    EXPECT_TRUE(pass_figures(result, accounts, make_usable_processors(3, {}, 1.5)).single_core);
    EXPECT_EQ(pass_figures(result, accounts, make_usable_processors(3, {}, 1.5)).cpu_limit, 1.5);
}

// A real run started as both programs start theirs, with the hooks that read
// the system's accounts: both readings taken, every permitted processor
// counted, the figures within their bounds. Nothing about whether it was
// disturbed: other tests run beside it.
TEST(RunConditions, ARunsHooksReadTheAccountsAroundItsTime)
{
    const UsableProcessors usable = usable_processors();
    BenchmarkEngine engine;
    StartedRun run;
    BenchmarkConfig config;
    config.width = 96;
    config.height = 64;
    config.samples_per_pixel = 2;
    config.max_depth = 5;
    config.thread_count = 2;
    ASSERT_TRUE(run.start(engine, config));
    // Bounds the wait, so a run that never ends cannot hang the test; the steady clock keeps the
    // bound independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (engine.running.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::optional<TakenResult> taken = run.take(engine);
    ASSERT_TRUE(taken.has_value());
    const TimingAccounts& accounts = taken->edges.accounts;
    ASSERT_TRUE(accounts.before.has_value());
    ASSERT_TRUE(accounts.after.has_value());
    const PassFigures f = pass_figures(taken->result, accounts, usable);
    ASSERT_TRUE(f.use.has_value());
    // Equality with the permitted count means that no permitted processor was missing from either
    // reading.
    EXPECT_EQ(f.use->counted, static_cast<std::int32_t>(usable.permitted.size()));
    const PassConditions conditions = pass_conditions(taken->result, taken->edges, usable);
    ASSERT_TRUE(conditions.cpu_share.has_value());
    EXPECT_GE(*conditions.cpu_share, 0.0);
    EXPECT_LE(*conditions.cpu_share, 1.0);
}

TEST(RunConditions, RecentUseReadsASecondApart)
{
    int reads = 0;
    // Counts its calls through a reference, so the test can tell an update that read the accounts
    // from one that did not. Busy and idle time grow as running totals: the second reading has 0.8
    // s and 1.2 s, and the difference to the first is 0.4 s busy of 1 s.
    const auto reader = [&reads]() -> std::optional<ProcessorAccounts> {
        ++reads;
        // Each reading a second on: 0.4 s of it busy, none of it this process's.
        const std::uint64_t at = static_cast<std::uint64_t>(reads);
        return ProcessorAccounts{{{{0, 0}, at * 400'000'000, at * 600'000'000, 0}}, 0, true};
    };
    RecentProcessorUse recent(reader);
    const std::vector<LogicalProcessor> permitted = {{0, 0}};
    // Made-up moments passed to update() replace waiting, which lets the test hit 999 ms and 1000
    // ms exactly.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The first update takes a reading but has nothing to compare it with, so it gives no use.
    EXPECT_FALSE(recent.update(permitted, start).has_value());
    EXPECT_FALSE(recent.update(permitted, start + std::chrono::milliseconds(999)).has_value());
    EXPECT_EQ(reads, 1);
    // A full second is enough: the limit is inclusive, and this update takes the second reading.
    const std::optional<ProcessorUse>& use = recent.update(permitted, start + std::chrono::milliseconds(1000));
    EXPECT_EQ(reads, 2);
    ASSERT_TRUE(use.has_value());
    EXPECT_NEAR(use->others_share, 0.4, 1e-12);
    const auto notice = before_run_notice(use, make_usable_processors(1, {}, std::nullopt));
    EXPECT_EQ(notice, "Other programs are using 40 % of the processors: close them for a fair score");
    // Half a second after the last reading nothing is read, and the earlier result stays available
    // through last().
    recent.update(permitted, start + std::chrono::milliseconds(1500));
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(recent.last().has_value());
}

TEST(RunConditions, TheNoticeBeforeARun)
{
    const auto use = [](double others) {
        ProcessorUse u;
        u.others_share = others;
        u.seconds = 15.0;
        u.counted = 15;
        return std::optional<ProcessorUse>(u);
    };
    const UsableProcessors machine = make_usable_processors(15, {}, std::nullopt);
    EXPECT_EQ(before_run_notice(use(0.35), machine),
              "Other programs are using 35 % of the processors: close them for a fair score");
    // At 10 % there is still no notice; at 11 % there is.
    EXPECT_EQ(before_run_notice(use(0.10), machine), std::nullopt);
    EXPECT_TRUE(before_run_notice(use(0.11), machine).has_value());
    EXPECT_EQ(before_run_notice(std::nullopt, machine), std::nullopt);
    // The same 35 % that gives a notice above gives none under a CPU limit.
    EXPECT_EQ(before_run_notice(use(0.35), make_usable_processors(15, {}, 4.0)), std::nullopt);
}

TEST(RunConditions, TheLineOfUnusualConditions)
{
    MachineConditions usual;
    usual.power.kind = PowerSourceKind::mains;
    usual.plan.scheme = "Balanced";
    EXPECT_EQ(unusual_conditions(usual), "");

    // All three parts together fix their order and separator. The charge of 54 % is left out of
    // this line, and saving shows although the scheme is still named Balanced.
    MachineConditions all = usual;
    all.power = {PowerSourceKind::battery, 54};
    all.plan.saving = true;
    all.virtual_machine = {true, "KVM"};
    EXPECT_EQ(unusual_conditions(all), "On battery \u00b7 Power saver \u00b7 Virtual machine (KVM)");

    // Without a name the brackets go too.
    MachineConditions unnamed = usual;
    unnamed.virtual_machine = {true, ""};
    EXPECT_EQ(unusual_conditions(unnamed), "Virtual machine");
    // A power source that could not be determined is not reported as unusual.
    MachineConditions unknown = usual;
    unknown.power.kind = PowerSourceKind::unknown;
    EXPECT_EQ(unusual_conditions(unknown), "");
}

TEST(RunConditions, WhatIsKnownOfTheMachinesConditionsForAReport)
{
    // Unlike the line of unusual conditions, this text also names ordinary ones such as mains
    // power and the Balanced plan.
    MachineConditions windows;
    windows.power.kind = PowerSourceKind::mains;
    windows.plan.scheme = "Balanced";
    windows.plan.mode = "better battery";
    windows.virtual_machine = {true, "KVM"};
    EXPECT_EQ(describe_machine_conditions(windows),
              "mains power, Balanced plan, better battery mode, virtual machine (KVM)");

    MachineConditions laptop;
    laptop.power = {PowerSourceKind::battery, 54};
    laptop.plan.profile = "low-power";
    laptop.plan.governors = {"powersave"};
    EXPECT_EQ(describe_machine_conditions(laptop), "on battery (54 %), low-power profile, powersave governor");
    // Dropping the charge removes its brackets but keeps the battery, and an emptied plan leaves
    // no stray commas behind.
    laptop.power.charge_percent.reset();
    laptop.plan = {};
    laptop.virtual_machine = {true, ""};
    EXPECT_EQ(describe_machine_conditions(laptop), "on battery, virtual machine");
    // Default conditions, with nothing known, give an empty text and not a list of unknowns.
    EXPECT_EQ(describe_machine_conditions(MachineConditions{}), "");
}

} // namespace
} // namespace tessaron
