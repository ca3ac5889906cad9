// The packer service against the packer's own command line, both run for real
// with the bundled runtime: same bundle bytes, same totals, same failures.
#include "CommandLine.h"
#include "FakePacker.h"
#include "PackerEnvironment.h"
#include "PackerService.h"
#include "Processes.h"
#include "RepomixWrapper.h"
#include "RunSummary.h"
#include "TestFiles.h"

#include <QTest>

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

class PackerServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const fs::path root = m_temp.root();
        const fs::path tree = root / "project";
        writeFile(tree / ".gitignore", "*.log\nbuild/\n");
        writeFile(tree / "debug.log", "ignored by .gitignore\n");
        writeFile(tree / "build/artifact.js", "ignored();\n");
        writeFile(tree / "README.md", "# Project\n\nA tree for the packer.\n\n\n## Use\n\nRun it.\n");
        writeFile(tree / "docs/guide.md", "# Guide\n\n<!-- a comment -->\nStep one.\n\nStep two.\n");
        writeFile(tree / "src/main.c",
                  "// entry point\n#include <stdio.h>\n\n/* the answer,\n   computed */\nint main(void)\n{\n\n"
                  "    return 42; // done\n}\n");
        writeFile(tree / "src/lib/strings.js",
                  "/**\n * Joins words.\n */\nexport function join(words) {\n\n  // with spaces\n"
                  "  return words.join(' '); /* inline */\n}\n\n\nconst url = 'http://example.com'; // not a comment inside\n");
        writeFile(tree / "src/lib/deep/nested/tool.py",
                  "# a tool\ndef run():\n    \"\"\"Runs.\"\"\"\n\n    return 1  # one\n");
        // Looks like real credentials to the secret scan; they are not.
        writeFile(tree / "config/credentials.txt",
                  "aws_access_key_id = AKIAZ3MSJV4WUIV3MUXM\naws_secret_access_key = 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\n");
        for (int i = 0; i < 30; ++i) {
            std::string text = "// module " + std::to_string(i) + "\n\nexport const value" + std::to_string(i) + " = "
                + std::to_string(i * 7) + "; /* seven times */\n";
            for (int line = 0; line < i; ++line)
                text += (line % 3 ? "\n" : "// step\n") + std::string("export const step") + std::to_string(line)
                    + " = value" + std::to_string(i) + " + " + std::to_string(line) + ";\n";
            writeFile(tree / ("src/gen/module" + std::to_string(i) + ".ts"), text);
        }
        m_tree = m_temp.filePath(QStringLiteral("project"));

        // A second, larger tree for a run to be stopped in the middle of.
        for (int i = 0; i < 2500; ++i) {
            std::string text;
            for (int line = 0; line < 60; ++line)
                text += "const bigValue" + std::to_string(line) + " = " + std::to_string(i * line) + "; // big\n";
            writeFile(root / "big" / ("part" + std::to_string(i / 100)) / ("bigfile" + std::to_string(i) + ".js"), text);
        }
        m_bigTree = m_temp.filePath(QStringLiteral("big"));

        // What the application gives the packer, with caches of this test's own.
        qputenv("XDG_CACHE_HOME", m_temp.filePath(QStringLiteral("cache")).toUtf8());
        const PackerEnvironment run = PackerEnvironment::forRun().value();
        m_environment = run.environment;
        m_work = run.workingDirectory;
        m_service = std::make_unique<PackerService>(bundledPacker());
        m_service->start(m_environment);
    }

    void cleanupTestCase() { m_service.reset(); }

    void matchesTheCommandLine_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QString>("ignore");
        QTest::newRow("plain, the defaults") << "plain" << QStringList() << QString();
        QTest::newRow("xml, every switch turned")
            << "xml" << QStringList{"noSummary", "noStructure", "removeEmptyLines", "keepComments", "lineNumbers", "noSecurity"}
            << QStringLiteral("docs/**");
        QTest::newRow("markdown, ignore patterns, line numbers")
            << "markdown" << QStringList{"lineNumbers"} << QStringLiteral("*.md, src/gen/module1*");
        QTest::newRow("a failing run, last: the service goes on") << "bogus" << QStringList() << QString();
    }
    void matchesTheCommandLine()
    {
        QFETCH(QString, style);
        QFETCH(QStringList, switches);
        QFETCH(QString, ignore);
        const BundleOptions::Values options = optionsFrom(style, switches);

        const QString expectedOutput = m_temp.filePath(QStringLiteral("command-line.out"));
        const DirectRun expected = runPackerDirectly(buildArguments(options, ignore, expectedOutput), m_tree, m_environment, m_work);
        QCOMPARE(expected.exitCode != 0, style == QLatin1String("bogus"));
        const QString output = m_temp.filePath(QStringLiteral("service.out"));
        const qint64 process = m_service->processId();
        QList<PackerProgress> progress; // heard on the service's thread, read after the run
        std::mutex progressMutex;
        const Result<PackerRun> run = m_service->run(
            buildArguments(options, ignore, output), QUrl::fromLocalFile(m_tree), m_environment, m_work, {},
            [&](const PackerProgress &step) {
                std::lock_guard lock(progressMutex);
                progress << step;
            });

        if (expected.exitCode != 0) {
            // It fails as the command line fails, and alone: the same process serves the next run.
            QVERIFY2(expected.errors.contains(style), qPrintable(expected.errors));
            QVERIFY(!run.ok());
            QCOMPARE(run.error().domain, AppError::wrapperDomain);
            QCOMPARE(run.error().code, expected.exitCode);
            QCOMPARE(run.error().description, expected.errors);
            const Result<PackerRun> next = serve(buildArguments({}, {}, output), m_tree);
            QVERIFY(next.ok() && !next.value().report.contains(style));
            QCOMPARE(m_service->processId(), process);
            return;
        }
        QVERIFY2(run.ok(), qPrintable(run ? QString() : run.error().toString()));
        const QByteArray bundle = readAll(output);
        QVERIFY(!bundle.isEmpty());
        QCOMPARE(bundle, readAll(expectedOutput));
        const RunSummary summary = parseSummary(run.value().report);
        QCOMPARE(summary, parseSummary(expected.report));
        QVERIFY(summary.totalFiles > 0);
        QVERIFY(!progress.isEmpty());
        for (const PackerProgress &step : std::as_const(progress))
            QVERIFY2(!step.step.isEmpty() && step.total > 0 && step.done <= step.total, qPrintable(step.step));

        // Per-file counts: one entry per file of the bundle, the secret left
        // out exactly when the scan runs.
        const PackerRun &counts = run.value();
        QCOMPARE(counts.files.size(), summary.totalFiles);
        qint64 tokens = 0;
        for (const PackedFile &file : counts.files) {
            QVERIFY2(bundle.contains(file.path.toUtf8()) && file.characters > 0 && file.tokens > 0, qPrintable(file.path));
            tokens += file.tokens;
        }
        QVERIFY(tokens < summary.estimatedTokens);
        QCOMPARE(counts.excludedFiles, options.securityCheck ? QStringList{"config/credentials.txt"} : QStringList());
        QCOMPARE(bundle.contains("AKIAZ3MSJV4WUIV3MUXM"), !options.securityCheck);
    }

    // The service keeps each file's processing and secret scan between runs
    // and re-does only what changed: after every kind of change, and after
    // a change of options, the bundle and totals are the command line's.
    void incrementalRunsMatchTheCommandLine_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QStringList>("switches");
        // One after the other on the same service: each row starts with other
        // options, the second with one switch turned.
        QTest::newRow("plain, the defaults") << "plain" << QStringList();
        QTest::newRow("plain, line numbers") << "plain" << QStringList{"lineNumbers"};
        QTest::newRow("xml, empty lines out, line numbers")
            << "xml" << QStringList{"removeEmptyLines", "lineNumbers"};
        QTest::newRow("markdown, comments kept, no scan, no summary")
            << "markdown" << QStringList{"keepComments", "noSecurity", "noSummary"};
    }
    void incrementalRunsMatchTheCommandLine()
    {
        QFETCH(QString, style);
        QFETCH(QStringList, switches);
        const BundleOptions::Values options = optionsFrom(style, switches);
        const fs::path live = m_temp.root() / "live";
        fs::remove_all(live);
        fs::copy(m_tree.toStdString(), live, fs::copy_options::recursive);
        const QString tree = QString::fromStdString(live.string());
        // Files count as unchanged by their identity only once they are a
        // few seconds old (a change within the file system's clock tick
        // could hide otherwise); let the copy age, so that the runs after the
        // first leave the unchanged files unread.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));

        const auto compare = [&](const char *after) -> std::optional<PackerReuse> {
            const QString expectedOutput = m_temp.filePath(QStringLiteral("live-command-line.out"));
            const QString output = m_temp.filePath(QStringLiteral("live-service.out"));
            QFile::remove(expectedOutput);
            QFile::remove(output);
            const DirectRun expected = runPackerDirectly(buildArguments(options, {}, expectedOutput), tree, m_environment, m_work);
            const Result<PackerRun> run = serve(buildArguments(options, {}, output), tree);
            if (expected.exitCode != 0 || !run.ok()) {
                qWarning("%s: %s", after, qPrintable(run ? expected.errors : run.error().toString()));
                return std::nullopt;
            }
            if (readAll(output) != readAll(expectedOutput) || readAll(output).isEmpty()) {
                qWarning("%s: the bundles differ", after);
                return std::nullopt;
            }
            if (parseSummary(run.value().report) != parseSummary(expected.report)) {
                qWarning("%s: the totals differ", after);
                return std::nullopt;
            }
            return run.value().reuse;
        };

        QVERIFY(compare("first run"));

        writeFile(live / "src/main.c", "// changed\nint main(void) { return 7; } /* " + std::string(QTest::currentDataTag()) + " */\n");
        const std::optional<PackerReuse> edited = compare("an edit");
        QVERIFY(edited);
        QCOMPARE(edited->processedDone, 1);
        QVERIFY(edited->processedKept > 30);
        QCOMPARE(edited->scannedDone, options.securityCheck ? 1 : 0);

        fs::rename(live / "src/lib/strings.js", live / "src/lib/joined.js");
        const std::optional<PackerReuse> renamed = compare("a rename");
        QVERIFY(renamed);
        QVERIFY2(renamed->unread > 30, qPrintable(QString::number(renamed->unread)));

        fs::remove(live / "docs/guide.md");
        QVERIFY(compare("a deletion"));

        // The same size and modification time, other bytes.
        const fs::path module = live / "src/gen/module7.ts";
        const auto modified = fs::last_write_time(module);
        std::string text = readAll(QString::fromStdString(module.string())).toStdString();
        text.replace(text.find("value7"), 6, "VALUE7");
        writeFile(module, text);
        fs::last_write_time(module, modified);
        const std::optional<PackerReuse> inPlace = compare("a change in place");
        QVERIFY(inPlace);
        QCOMPARE(inPlace->processedDone, 1);
        QVERIFY(readAll(m_temp.filePath(QStringLiteral("live-service.out"))).contains("VALUE7"));
    }

    void aStoppedRunLeavesNothingBehind()
    {
        const QString output = m_temp.filePath(QStringLiteral("stopped.out"));
        std::optional<Result<PackerRun>> stopped;
        std::jthread worker([&](std::stop_token stop) {
            stopped = serve(buildArguments({}, {}, output), m_bigTree, stop);
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_service->isServing(), 120000);
        const qint64 killedProcess = m_service->processId();
        const int started = m_service->processesStarted();
        worker.request_stop();
        worker.join();

        QVERIFY(stopped && !stopped->ok());
        QCOMPARE(stopped->error().domain, AppError::wrapperDomain);
        QCOMPARE(stopped->error().code, int(RepomixWrapper::Stopped));
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(killedProcess), 30000);

        // The next run is served by a fresh process and reports itself only.
        const QString nextOutput = m_temp.filePath(QStringLiteral("after-stop.out"));
        const Result<PackerRun> next = serve(buildArguments({}, {}, nextOutput), m_tree);
        QVERIFY2(next.ok(), qPrintable(next ? QString() : next.error().toString()));
        QCOMPARE(m_service->processesStarted(), started + 1);
        QVERIFY(m_service->processId() != killedProcess);
        const QString &report = next.value().report;
        QCOMPARE(report.count(QStringLiteral("Total Files:")), 1);
        QVERIFY(!report.contains(QStringLiteral("bigfile")));
        const DirectRun expected = runPackerDirectly(buildArguments({}, {}, output), m_tree, m_environment, m_work);
        QCOMPARE(parseSummary(report), parseSummary(expected.report));
        QVERIFY(!readAll(nextOutput).contains("bigValue"));
    }

    // A service that cannot start (here: made for another packer version)
    // says why, so that the command line runs instead, and is not tried forever.
    void aServiceThatCannotStartIsNotTriedForever()
    {
        QTemporaryDir other;
        const fs::path resources = fs::path(other.path().toStdString());
        writeFile(resources / "repomix/package.json", R"({"name": "repomix", "version": "0.0.1"})");
        writeFile(resources / "repomix/bin/repomix.cjs", "");
        fs::copy(fs::path(PackerService::scriptFor(bundledPacker()).toStdString()).parent_path(), resources / "service");
        PackerService otherVersion({bundledPacker().runtime, other.filePath(QStringLiteral("repomix/bin/repomix.cjs"))});
        const auto run = [&] {
            return otherVersion.run(buildArguments({}, {}, m_temp.filePath(QStringLiteral("unserved.out"))),
                                    QUrl::fromLocalFile(m_tree), m_environment, m_work);
        };
        const Result<PackerRun> refused = run();
        QVERIFY(!refused.ok() && PackerService::isUnavailable(refused.error()));
        QVERIFY2(refused.error().description.contains(QLatin1String("0.0.1")), qPrintable(refused.error().description));
        const int started = otherVersion.processesStarted();
        QVERIFY(PackerService::isUnavailable(run().error()));
        QCOMPARE(otherVersion.processesStarted(), started); // not tried again for the same environment
    }

    // A run that fails because a worker thread of the service failed is not
    // the run's answer: the command line is asked instead, and the process goes.
    void aFailedWorkerThreadHandsTheRunToTheCommandLine()
    {
        // The packer's own workers, except for a file that breaks the thread.
        const QString unified = QFileInfo(bundledPacker().script).absolutePath() + QStringLiteral("/../lib/shared/unifiedWorker.js");
        const QString worker = m_temp.filePath(QStringLiteral("breaking-worker.mjs"));
        const std::string unifiedUrl = QUrl::fromLocalFile(QDir::cleanPath(unified)).toString().toStdString();
        writeFile(worker.toStdString(),
                  "import real from '" + unifiedUrl + "';\n"
                  "export default (task) => {\n"
                  "  if (JSON.stringify(task).includes('BREAK-THE-THREAD')) throw new Error('the thread broke');\n"
                  "  return real(task);\n"
                  "};\n");
        const fs::path tree = m_temp.root() / "breaking";
        writeFile(tree / "a.js", "export const a = 1;\n");
        writeFile(tree / "b.js", "// BREAK-THE-THREAD\nexport const b = 2;\n");
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("REPOMIX_WORKER_PATH"), worker);
        PackerService service(bundledPacker());
        const auto run = [&](const QString &directory) {
            return service.run(buildArguments({}, {}, m_temp.filePath(QStringLiteral("breaking.out"))),
                               QUrl::fromLocalFile(directory), environment, m_work);
        };
        QVERIFY(run(m_tree).ok()); // the workers serve as before
        const qint64 process = service.processId();
        const Result<PackerRun> failed = run(QString::fromStdString(tree.string()));
        QVERIFY(!failed.ok());
        QVERIFY2(PackerService::isUnavailable(failed.error()), qPrintable(failed.error().toString()));
        QVERIFY2(failed.error().description.contains(QLatin1String("the thread broke")),
                 qPrintable(failed.error().description));
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(process), 30000);
    }

    void restartsAfterItsLimitAndForAnotherEnvironment()
    {
        const qint64 unlimited = qint64(1) << 50;
        PackerService service(bundledPacker(), PackerService::Limits{2, unlimited, unlimited});
        const QString output = m_temp.filePath(QStringLiteral("limited.out"));
        const auto serveWith = [&](const QProcessEnvironment &environment) {
            return service.run(buildArguments({}, {}, output), QUrl::fromLocalFile(m_tree), environment, m_work).ok();
        };
        QVERIFY(serveWith(m_environment));
        QVERIFY(serveWith(m_environment));
        QTRY_COMPARE_WITH_TIMEOUT(service.processesStarted(), 2, 60000); // replaced after its second run
        QVERIFY(serveWith(m_environment));
        QCOMPARE(service.processesStarted(), 2);

        // Another environment, another process; and the token cache is saved
        // where that environment says, as by the command line.
        QProcessEnvironment environment = m_environment;
        const QString cache = m_temp.filePath(QStringLiteral("other-cache/token-counts.json"));
        environment.insert(QStringLiteral("REPOMIX_TOKEN_CACHE_PATH"), cache);
        QVERIFY(serveWith(environment));
        QCOMPARE(service.processesStarted(), 3);
        QVERIFY(readAll(cache).contains("\"entries\""));
    }

    // Without runs for a while the process ends; the next run starts it
    // again and leaves itself to the command line, the one after is served.
    void endsWhenIdleAndStartsAgainOnDemand()
    {
        PackerService::Limits limits;
        limits.idleExit = std::chrono::milliseconds(300);
        PackerService service(bundledPacker(), limits);
        const auto run = [&] {
            return service.run(buildArguments({}, {}, m_temp.filePath(QStringLiteral("dormant.out"))),
                               QUrl::fromLocalFile(m_tree), m_environment, m_work);
        };
        QVERIFY(run().ok());
        const qint64 first = service.processId();
        QTRY_VERIFY_WITH_TIMEOUT(service.isDormant(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(first), 30000);
        QCOMPARE(service.processId(), 0);

        const Result<PackerRun> meanwhile = run();
        QVERIFY(!meanwhile.ok() && PackerService::isUnavailable(meanwhile.error()));
        QVERIFY(!service.isDormant());
        const Result<PackerRun> next = run(); // waits for the fresh process
        QVERIFY2(next.ok(), qPrintable(next ? QString() : next.error().toString()));
        QCOMPARE(service.processesStarted(), 2);
    }

    void replacesAProcessThatStaysBigWhileIdle()
    {
        // Every process is too big here: each is replaced once it has been idle.
        PackerService service(bundledPacker(), PackerService::Limits{100, qint64(1) << 50, 1, std::chrono::milliseconds(0)});
        const Result<PackerRun> run = service.run(buildArguments({}, {}, m_temp.filePath(QStringLiteral("idle.out"))),
                                                  QUrl::fromLocalFile(m_tree), m_environment, m_work);
        QVERIFY(run.ok());
        QTRY_VERIFY_WITH_TIMEOUT(service.processesStarted() == 2 && service.processId() > 0, 60000);
    }

private:
    static BundleOptions::Values optionsFrom(const QString &style, const QStringList &switches)
    {
        BundleOptions::Values options;
        options.style = style;
        options.addSummary = !switches.contains("noSummary");
        options.addFileStructure = !switches.contains("noStructure");
        options.removeEmptyLines = switches.contains("removeEmptyLines");
        options.removeComments = !switches.contains("keepComments");
        options.showLineNumbers = switches.contains("lineNumbers");
        options.securityCheck = !switches.contains("noSecurity");
        return options;
    }

    Result<PackerRun> serve(const QStringList &arguments, const QString &directory, std::stop_token stop = {})
    {
        return m_service->run(arguments, QUrl::fromLocalFile(directory), m_environment, m_work, stop);
    }

    PrivateTemp m_temp;
    QString m_tree;
    QString m_bigTree;
    QString m_work;
    QProcessEnvironment m_environment;
    std::unique_ptr<PackerService> m_service;
};

QTEST_GUILESS_MAIN(PackerServiceTest)
#include "tst_packer_service.moc"
