// Runs every registered pair and prints one table at the end: ours/baseline of the medians and of
// the fastest repetitions, by the wall clock, and of the fastest repetitions by the processor time
// of the benchmark's thread. A row is judged by the fastest: this machine (and a head unit's
// virtual one) runs at one of two speeds for seconds at a time, so a median follows whichever
// speed its side met more often, while the fastest repetition of each side is its undisturbed
// cost; by the wall clock, unless the pair is judged by processor time (judgeByProcessorTime()) or
// by the median of the ratios of runs timed in turns (timeInTurns()).
// KOV_BENCH_RATIOS=<file> also appends the table's rows to that file as Markdown.
#include "benchsupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Pair
{
    std::string name;
    double target = 0;
    bool byProcessorTime = false;
    bool inTurns = false;
};

std::vector<Pair>& pairs()
{
    static std::vector<Pair> list;
    return list;
}

// The ratio (ours / baseline) of every pair of runs timed in turns, by row.
std::map<std::string, std::vector<double>>& turnRatios()
{
    static std::map<std::string, std::vector<double>> ratios;
    return ratios;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One timed run of a side, in seconds, or a negative value when it failed.
double timedRun(const KovBench::Turn& turn)
{
    if (turn.prepare)
        turn.prepare();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = turn.run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (turn.finish)
        turn.finish();
    return ok ? took.count() : -1;
}

// Collects the wall-clock time per iteration of every repetition, by benchmark name.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            m_times[run.run_name.function_name].push_back(run.real_accumulated_time
                                                           / double(run.iterations));
            m_cpuTimes[run.run_name.function_name].push_back(run.cpu_accumulated_time
                                                              / double(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median in seconds, or a negative value when the benchmark did not run.
    double median(const std::string& name) const
    {
        const auto it = m_times.find(name);
        if (it == m_times.end() || it->second.empty())
            return -1;
        return medianOf(it->second);
    }

    // The fastest repetition in seconds, by the wall clock or by the thread's processor time, or
    // a negative value when the benchmark did not run.
    double fastest(const std::string& name, bool processorTime = false) const
    {
        const auto& times = processorTime ? m_cpuTimes : m_times;
        const auto it = times.find(name);
        if (it == times.end() || it->second.empty())
            return -1;
        return *std::min_element(it->second.begin(), it->second.end());
    }

private:
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, std::vector<double>> m_cpuTimes;
};

void printTable(const RatioReporter& reporter)
{
    FILE* markdown = nullptr;
    if (const char* path = std::getenv("KOV_BENCH_RATIOS"))
        markdown = std::fopen(path, "a");

    std::printf("\n%-44s %12s %12s %8s %8s %8s %8s %8s\n", "ours / baseline", "ours ms", "baseline ms", "medians",
                "fastest", "cpu", "paired", "target");
    for (const Pair& pair : pairs()) {
        const double ours = reporter.median(pair.name + "/ours");
        const double baseline = reporter.median(pair.name + "/baseline");
        const double oursFastest = reporter.fastest(pair.name + "/ours");
        const double baselineFastest = reporter.fastest(pair.name + "/baseline");
        if (ours < 0 || baseline <= 0 || baselineFastest <= 0)
            continue; // filtered out
        const double ratio = ours / baseline;
        const double fastestRatio = oursFastest / baselineFastest;
        const double baselineCpu = reporter.fastest(pair.name + "/baseline", true);
        const double cpuRatio = baselineCpu > 0 ? reporter.fastest(pair.name + "/ours", true) / baselineCpu : -1;
        const auto turns = turnRatios().find(pair.name);
        const bool paired = pair.inTurns && turns != turnRatios().end() && !turns->second.empty();
        const double pairedRatio = paired ? medianOf(turns->second) : -1;
        const double judged = paired ? pairedRatio : pair.byProcessorTime ? cpuRatio : fastestRatio;
        const bool met = judged >= 0 && judged <= pair.target;
        const char* verdict = paired ? (met ? "ok (paired)" : "MISSED (paired)")
            : pair.byProcessorTime   ? (met ? "ok (cpu)" : "MISSED (cpu)")
                                     : (met ? "ok" : "MISSED");
        char pairedText[16] = "-";
        if (paired)
            std::snprintf(pairedText, sizeof pairedText, "%.2f", pairedRatio);
        std::printf("%-44s %12.3f %12.3f %8.2f %8.2f %8.2f %8s %8.2f %s\n", pair.name.c_str(), ours * 1e3,
                    baseline * 1e3, ratio, fastestRatio, cpuRatio, pairedText, pair.target, verdict);
        if (markdown)
            std::fprintf(markdown, "| %s | %.3f | %.3f | %.2f | %.2f | %.2f | %s | %.2f | %s |\n", pair.name.c_str(),
                         ours * 1e3, baseline * 1e3, ratio, fastestRatio, cpuRatio, pairedText, pair.target, verdict);
    }
    if (markdown)
        std::fclose(markdown);
}

} // namespace

namespace KovBench {

void registerPair(const std::string& name, double target, const Body& ours, const Body& baseline)
{
    pairs().push_back(Pair{name, target});
    benchmark::RegisterBenchmark((name + "/ours").c_str(), ours)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/baseline").c_str(), baseline)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

void registerShortPair(const std::string& name, double target, const Body& ours, const Body& baseline,
                       int repetitions, double minTime)
{
    pairs().push_back(Pair{name, target});
    for (const auto& side : {std::make_pair("/ours", &ours), std::make_pair("/baseline", &baseline)}) {
        benchmark::RegisterBenchmark((name + side.first).c_str(), *side.second)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(repetitions)
            ->MinTime(minTime);
    }
}

void registerLongPair(const std::string& name, double target, const Body& ours, const Body& baseline,
                      int repetitions)
{
    // One iteration takes longer than this, so each repetition is a single run.
    registerShortPair(name, target, ours, baseline, repetitions, 0.01);
}

void judgeByProcessorTime(const std::string& name)
{
    for (Pair& pair : pairs()) {
        if (pair.name == name)
            pair.byProcessorTime = true;
    }
}

void timeInTurns(const std::string& name, const TurnMaker& ours, const TurnMaker& baseline, int repetitions, int pairs)
{
    for (Pair& pair : ::pairs()) {
        if (pair.name == name)
            pair.inTurns = true;
    }
    const auto body = [name, ours, baseline, pairs](benchmark::State& state) {
        std::mt19937 random(std::random_device{}());
        for (auto _ : state) {
            const Turn oursTurn = ours();
            const Turn baselineTurn = baseline();
            std::vector<double> ratios;
            for (int i = 0; i < pairs; ++i) {
                double oursTime = 0;
                double baselineTime = 0;
                if (random() % 2) {
                    oursTime = timedRun(oursTurn);
                    baselineTime = timedRun(baselineTurn);
                } else {
                    baselineTime = timedRun(baselineTurn);
                    oursTime = timedRun(oursTurn);
                }
                if (oursTime < 0 || baselineTime <= 0) {
                    state.SkipWithError("a run timed in turns failed");
                    return;
                }
                ratios.push_back(oursTime / baselineTime);
            }
            std::vector<double>& all = turnRatios()[name];
            all.insert(all.end(), ratios.begin(), ratios.end());
            state.counters["paired_ratio"] = medianOf(ratios);
        }
    };
    // One iteration a repetition: the pairs are its work.
    benchmark::RegisterBenchmark((name + "/paired").c_str(), body)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions);
}

QString tempPath(const QString& fileName)
{
    static QTemporaryDir dir;
    return dir.filePath(fileName);
}

} // namespace KovBench

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    // Five repetitions unless the command line says otherwise (later flags win).
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    args.insert(args.begin() + 1, repetitions);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter);
    benchmark::Shutdown();
    return 0;
}
