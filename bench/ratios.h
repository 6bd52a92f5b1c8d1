#pragma once
// Prints, after the usual table, each benchmark's time as a multiple of its
// floor measured in the same run: the figure the targets are set in. With
// repetitions the medians are compared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace mf::bench {

struct Ratio {
    std::string name;  // the benchmark, e.g. "BM_StoreLoad"
    std::string floor; // its floor, e.g. "BM_Floor_BareParse"
    double target = 0; // the most it may be, 0 for none
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty())
                key += "/" + run.run_name.args;
            if (!median && medians_.count(key))
                continue;
            if (median)
                medians_[key] = true;
            seconds_[key] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        bool header = false;
        for (const Ratio& r : ratios_) {
            const auto a = seconds_.find(r.name);
            const auto b = seconds_.find(r.floor);
            if (a == seconds_.end() || b == seconds_.end() || b->second <= 0)
                continue;
            if (!header) {
                out << "\nratios against floors measured in this run:\n";
                header = true;
            }
            const double ratio = a->second / b->second;
            char line[256];
            std::snprintf(line, sizeof line, "  %-36s / %-36s = %6.2fx", r.name.c_str(), r.floor.c_str(),
                          ratio);
            out << line;
            if (r.target > 0) {
                std::snprintf(line, sizeof line, "   (target <= %.1fx: %s)", r.target,
                              ratio <= r.target ? "met" : "NOT met");
                out << line;
            }
            out << "\n";
        }
        out.flush();
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> seconds_;
    std::map<std::string, bool> medians_;
};

// Runs the benchmarks chosen on the command line and prints the ratios.
inline int run_with_ratios(int argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace mf::bench
