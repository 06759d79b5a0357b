// kestrovix-batch: the recognitions over many videos, without a window, as fast as the
// machine allows; on one machine, or as a task of a cluster's job (scripts/slurm-batch).

#include "availablememory.h"
#include "batchjob.h"
#include "batchoptions.h"
#include "console.h"
#include "imagesequence.h"
#include "interruption.h"
#include "memorybudget.h"
#include "motevaluation.h"
#include "progressboard.h"
#include "sleepingthreadpool.h"
#include "summarytable.h"
#include "videoinput.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>

#include <opencv2/core/utils/logger.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

namespace {

// --evaluate: the table on standard output, what could not be scored on standard error.
int evaluate(const BatchOptions &options)
{
    const MotEvaluation evaluation = evaluateTracking(options.inputs[0], options.inputs[1]);
    std::fputs(evaluationTable(evaluation).toUtf8().constData(), stdout);
    std::fflush(stdout);
    int status = 0;
    for (const QString &problem : evaluation.problems) {
        std::fprintf(stderr, "kestrovix-batch: %s\n", ProgressBoard::printable(problem).toUtf8().constData());
        status = 1;
    }
    if (options.outDirectory.isEmpty())
        return status;
    const QString path = QDir(options.outDirectory).filePath("evaluation.csv");
    QString why = QCoreApplication::translate("main", "cannot make the folder");
    if (!QDir().mkpath(options.outDirectory) || !writeWholeFile(path, evaluationCsv(evaluation), &why)) {
        std::fprintf(stderr, "kestrovix-batch: cannot write %s: %s.\n", qPrintable(ProgressBoard::printable(QDir::toNativeSeparators(path))),
                     qPrintable(why));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kestrovix-batch");
    QCoreApplication::setApplicationVersion(KESTROVIX_VERSION);
    BatchOptions options;
    const int optionsStatus = readBatchOptions(app.arguments(), &options);
    if (optionsStatus >= 0)
        return optionsStatus;
    auto complain = [](const QString &problem) {
        std::fprintf(stderr, "kestrovix-batch: %s\n", ProgressBoard::printable(problem).toUtf8().constData());
    };
    if (!options.summarize.isEmpty()) {
        QString problem;
        if (writeSummaryTable(options.summarize, options.force, &problem))
            return 0;
        complain(problem);
        return 1;
    }

    if (options.evaluate)
        return evaluate(options);

    // The program says what went wrong itself; OPENCV_LOG_LEVEL still rules.
    if (qEnvironmentVariableIsEmpty("OPENCV_LOG_LEVEL"))
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    runParallelLoopsOnSleepingThreads();
    ImageSequence::findDecoders();
    catchInterruptions();
    abandonLongParallelLoopsWhen([] { return interruptionStatus() != 0; });
    ProgressBoard board(errorsGoToATerminal(), options.quiet);

    std::vector<std::unique_ptr<BatchJob>> jobs;
    std::map<QString, QString> claimed;  // a result's path → the input that writes it
    std::vector<QString> clash(options.inputs.size());
    for (int i = 0; i < options.inputs.size(); ++i) {
        jobs.push_back(std::make_unique<BatchJob>(
            options.inputs[i], VideoSource::fromCommandLine(options.inputs[i], argc, argv), options));
        const QString boxes = jobs.back()->outputPath(".boxes.csv");
        if (claimed.count(boxes))
            clash[i] = QCoreApplication::translate("Batch", "%1: skipped, its results would go where those of %2 do (%3).")
                           .arg(options.inputs[i], claimed[boxes], QDir::toNativeSeparators(boxes));
        else
            claimed[boxes] = options.inputs[i];
    }

    // Up to --jobs inputs at once, each taken in turn by whichever worker is free, as many
    // as the memory free now holds.
    const std::uint64_t available = availableMemory();
    MemoryBudget budget(available > 0 ? available : UINT64_MAX);
    // Files first, then streams and cameras, so that no file waits for a silent server.
    std::vector<int> order(jobs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_partition(order.begin(), order.end(), [&](int i) { return !jobs[i]->isLive(); });
    std::atomic<int> filesToOpen{
        static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const auto &job) { return !job->isLive(); }))};
    std::atomic<int> nextInput{0};
    std::atomic<int> failures{0};
    std::atomic<int> misfits{0};  // inputs the options do not fit: a mistake of the command line
    std::atomic<int> working{0};
    std::vector<std::thread> workers;
    const int workerCount = std::min<int>(options.jobs, static_cast<int>(jobs.size()));
    for (int w = 0; w < workerCount; ++w) {
        ++working;
        workers.emplace_back([&] {
            for (int next; interruptionStatus() == 0 && (next = nextInput++) < static_cast<int>(jobs.size());) {
                const int i = order[next];
                QString problem = clash[i];
                if (problem.isEmpty() && jobs[i]->mayBegin(&problem)) {
                    const BatchJob::Outcome outcome = jobs[i]->run(board, budget, filesToOpen);
                    if (outcome == BatchJob::Failed || outcome == BatchJob::Misfit)
                        problem = jobs[i]->problem();
                    if (outcome == BatchJob::Misfit)
                        ++misfits;
                } else if (!jobs[i]->isLive()) {
                    --filesToOpen;  // not to be opened
                }
                if (!problem.isEmpty()) {
                    ++failures;
                    board.error("kestrovix-batch: " + problem);
                }
            }
            --working;
        });
    }
    while (working > 0) {
        board.draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::thread &worker : workers)
        worker.join();
    board.draw();
    const int status = interruptionStatus() != 0 ? interruptionStatus() : misfits > 0 ? 2 : failures > 0 ? 1 : 0;
    // A source given up on may still hold a thread in FFmpeg, which the libraries'
    // static destructors would pull the ground from under.
    if (VideoInput::anyCallStillRunning()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
