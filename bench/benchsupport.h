#pragma once

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace KovBench {

using Body = std::function<void(benchmark::State&)>;

// Registers "<name>/ours" and "<name>/baseline", timed in wall-clock time. After the run the
// ratio of their medians is printed beside `target` (the largest acceptable ours/baseline).
void registerPair(const std::string& name, double target, const Body& ours, const Body& baseline);

// The same for a job of well under a millisecond, whose time follows the load of the machine
// from one moment to the next: `repetitions` short repetitions of each side (at least `minTime`
// seconds of iterations each), shuffled together with --benchmark_enable_random_interleaving, so
// that both medians are taken over the same stretch of time. The command line's repetitions and
// minimum time do not apply to the pair.
void registerShortPair(const std::string& name, double target, const Body& ours, const Body& baseline,
                       int repetitions, double minTime);

// The same for a job of a second or so, whose time follows the machine's busy stretches as well:
// `repetitions` runs of one iteration each side, shuffled together, so that the medians of both
// sides come from the same stretch of time.
void registerLongPair(const std::string& name, double target, const Body& ours, const Body& baseline,
                      int repetitions);

// Judges the registered pair `name` by the processor time of the benchmark's thread instead of
// the wall clock, for a job that runs wholly in that thread on both sides and waits for no disk,
// lock, timer or other thread: there the thread's processor time is the job's cost, while on a
// loaded machine the wall clock adds the time slices of every other process sharing the
// processors. Both ratios are printed either way.
void judgeByProcessorTime(const std::string& name);

// One side of a row timed in turns: `run` is the timed job (false when it failed); `prepare`,
// when set, runs untimed before each run and `finish` untimed after it.
struct Turn
{
    std::function<bool()> run;
    std::function<void()> prepare;
    std::function<void()> finish;
};
// Makes one side's turn, its setup (a database opened, a list built) done untimed.
using TurnMaker = std::function<Turn()>;

// Adds to the registered pair `name` a judge for a job whose wall time is mostly a wait for the
// disk: "<name>/paired" runs `repetitions` repetitions of `pairs` runs of each side in turns, the
// order of each pair drawn at random, and the row is judged by the median of the per-pair ratios
// (ours / baseline). Two runs in turns meet the same moment of the disk, which the fastest
// repetitions of the two sides, minutes apart, do not.
void timeInTurns(const std::string& name, const TurnMaker& ours, const TurnMaker& baseline, int repetitions, int pairs);

// A folder for the benchmarks' input files, removed at exit.
QString tempPath(const QString& fileName);

// Keeps the compiler from dropping a computed value.
template <typename T>
inline void keep(const T& value)
{
    benchmark::DoNotOptimize(value);
}

} // namespace KovBench
