// The packer service against the packer's own command line, both run for real
// with the bundled runtime: same bundle bytes, same totals, same failures.
#include "CommandLineRunner.h"
#include "PackerArguments.h"
#include "PackerOutput.h"
#include "FakePacker.h"
#include "PackerEnvironment.h"
#include "PackerService.h"
#include "Processes.h"
#include "RepomixWrapper.h"
#include "RunnerError.h"
#include "RunSummary.h"
#include "TestFiles.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include <sys/stat.h>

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

    // Every option of the table in some row, each against the command line.
    void matchesTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<QString>("include");
        const auto row = [](const char *name, const QStringList &settings, const QString &ignore = {},
                            const QString &include = {}) { QTest::newRow(name) << settings << ignore << include; };
        row("plain, the defaults", {});
        row("xml, every switch turned",
            {"style=xml", "addSummary=false", "addFileStructure=false", "removeEmptyLines=true", "removeComments=false",
             "showLineNumbers=true", "securityCheck=false"},
            QStringLiteral("docs/**"));
        row("markdown, ignore patterns, line numbers", {"style=markdown", "showLineNumbers=true"},
            QStringLiteral("*.md, src/gen/module1*"));
        row("compressed, another encoding, base64, a header",
            {"compress=true", "tokenEncoding=cl100k_base", "truncateBase64=true", "headerText=Read me -- first"});
        row("include only, no ignore files", {"useGitignore=false", "useDotIgnore=false"}, QString(),
            QStringLiteral("src/**, *.log"));
        row("instructions, split in parts", {"instructions=Review the parser.\nBe brief.", "splitOutput=6kb", "style=markdown"});
        // Every option of the table at another value than its default, at once:
        // an option added to the table is served, and served the same.
        QStringList others;
        for (const OptionSpec &option : OptionTable::all()) {
            const QString defaultValue = QString::fromUtf8(option.defaultValue);
            QString other = QStringLiteral("Another text -- of the options' test\\nin two lines");
            if (option.kind == OptionSpec::Kind::Switch)
                other = defaultValue == QLatin1String("true") ? QStringLiteral("false") : QStringLiteral("true");
            for (const OptionChoice &choice : option.choiceList()) {
                if (choice.value != defaultValue && other.startsWith(QLatin1String("Another")))
                    other = choice.value;
            }
            others << option.keyText() + u'=' + other;
        }
        row("every option at another value", others);
        row("a failing run, last: the service goes on", {"style=bogus"});
    }
    void matchesTheCommandLine()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, ignore);
        QFETCH(QString, include);
        PackRequest request;
        request.directory = m_tree;
        request.ignorePatterns = ignore;
        request.includePatterns = include;
        bool failing = false;
        for (const QString &setting : settings) {
            const qsizetype equals = setting.indexOf(u'=');
            const QString key = setting.left(equals);
            const QString value = setting.mid(equals + 1).replace(QLatin1String("\\n"), QLatin1String("\n"));
            if (const OptionSpec *option = OptionTable::find(key); option && option->packer == OptionSpec::Packer::File) {
                const QString file = m_temp.filePath(key + QStringLiteral(".txt"));
                writeFile(file.toStdString(), value.toStdString());
                request.optionFiles.insert(key, file);
            }
            if (!request.options.set(key, value))
                failing = true; // a value the application never passes: only the packer can refuse it
        }
        const auto arguments = [&](const QString &output) {
            request.output = output;
            QStringList list = packerArguments(request);
            if (failing)
                list.replace(list.indexOf(QStringLiteral("plain")), QStringLiteral("bogus"));
            return list;
        };

        const QString expectedOutput = m_temp.filePath(QStringLiteral("command-line.out"));
        removeOutputs(expectedOutput);
        QStringList direct = arguments(expectedOutput);
        direct.removeLast(); // the directory, which runPackerDirectly adds
        const DirectRun expected = runPackerDirectly(direct, m_tree, m_environment, m_work);
        QVERIFY2((expected.exitCode != 0) == failing, qPrintable(expected.errors));
        const QString output = m_temp.filePath(QStringLiteral("service.out"));
        removeOutputs(output);
        const qint64 process = m_service->processId();
        QList<PackerProgress> progress; // heard on the service's thread, read after the run
        std::mutex progressMutex;
        const Result<PackerRun> run = m_service->run(invocation(arguments(output), output), {}, [&](const PackerProgress &step) {
            std::lock_guard lock(progressMutex);
            progress << step;
        });

        if (expected.exitCode != 0) {
            // It fails as the command line fails, and alone: the same process serves the next run.
            QVERIFY2(expected.errors.contains("bogus"), qPrintable(expected.errors));
            QVERIFY(!run.ok());
            QCOMPARE(run.error().domain, AppError::wrapperDomain);
            QCOMPARE(run.error().code, expected.exitCode);
            QCOMPARE(run.error().description, expected.errors);
            const Result<PackerRun> next = serve(output, m_tree);
            QVERIFY(next.ok() && !next.value().report.contains("bogus"));
            QCOMPARE(m_service->processId(), process);
            return;
        }
        QVERIFY2(run.ok(), qPrintable(run ? QString() : run.error().toString()));
        const QStringList parts = PackerOutput::writtenFiles(output);
        QCOMPARE(parts.size(), PackerOutput::writtenFiles(expectedOutput).size());
        if (QByteArray(QTest::currentDataTag()).contains("split in parts"))
            QVERIFY(parts.size() > 1);
        QByteArray bundle;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QByteArray part = readAll(parts.at(i));
            QVERIFY(!part.isEmpty());
            QCOMPARE(part, readAll(PackerOutput::writtenFiles(expectedOutput).at(i)));
            bundle += part;
        }
        const RunSummary summary = parseSummary(run.value().report);
        QCOMPARE(summary, parseSummary(expected.report));
        QVERIFY(summary.totalFiles > 0);
        QVERIFY(!progress.isEmpty());
        for (const PackerProgress &step : std::as_const(progress))
            QVERIFY2(!step.step.isEmpty() && step.total > 0 && step.done <= step.total, qPrintable(step.step));
        const bool securityCheck = request.options.isOn("securityCheck");

        // Per-file counts: one entry per file of the bundle, the secret left
        // out exactly when the scan runs.
        const PackerRun &counts = run.value();
        QCOMPARE(counts.files.size(), summary.totalFiles);
        qint64 tokens = 0;
        for (const PackedFile &file : counts.files) {
            // Compressed, a file of nothing but statements may keep nothing.
            QVERIFY2(bundle.contains(file.path.toUtf8()) && (request.options.isOn("compress") || (file.characters > 0 && file.tokens > 0)),
                     qPrintable(file.path));
            tokens += file.tokens;
        }
        QVERIFY(tokens < summary.estimatedTokens);
        const bool credentialsPacked = include.isEmpty(); // the include patterns leave them out
        QCOMPARE(counts.excludedFiles, securityCheck && credentialsPacked ? QStringList{"config/credentials.txt"} : QStringList());
        QCOMPARE(bundle.contains("AKIAZ3MSJV4WUIV3MUXM"), !securityCheck && credentialsPacked);
    }

    // The service keeps each file's processing and secret scan between runs
    // and re-does only what changed: after every kind of change, and after
    // a change of options, the bundle and totals are the command line's.
    void incrementalRunsMatchTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value
        // One after the other on the same service: each row starts with other
        // options, the second with one switch turned.
        QTest::newRow("plain, the defaults") << QStringList();
        QTest::newRow("plain, line numbers") << QStringList{"showLineNumbers=true"};
        QTest::newRow("xml, empty lines out, line numbers")
            << QStringList{"style=xml", "removeEmptyLines=true", "showLineNumbers=true"};
        QTest::newRow("compressed, base64 truncated, a header")
            << QStringList{"compress=true", "truncateBase64=true", "headerText=Kept work"};
        QTest::newRow("another encoding, split in parts") << QStringList{"tokenEncoding=cl100k_base", "splitOutput=4kb"};
        QTest::newRow("markdown, comments kept, no scan, no summary")
            << QStringList{"style=markdown", "removeComments=false", "securityCheck=false", "addSummary=false"};
    }
    void incrementalRunsMatchTheCommandLine()
    {
        QFETCH(QStringList, settings);
        const fs::path live = m_temp.root() / "live";
        fs::remove_all(live);
        fs::copy(m_tree.toStdString(), live, fs::copy_options::recursive);
        writeFile(live / "assets/logo.txt", "data:image/png;base64," + std::string(400, 'Q') + "\n");
        PackRequest request;
        request.directory = QString::fromStdString(live.string());
        for (const QString &setting : std::as_const(settings))
            QVERIFY(request.options.set(setting.section(u'=', 0, 0), setting.section(u'=', 1)));
        const bool scans = request.options.text(QStringLiteral("securityCheck")) != QLatin1String("false");
        // Files count as unchanged by their identity only once they are a
        // few seconds old (a change within the file system's clock tick
        // could hide otherwise); let the copy age, so that the runs after the
        // first leave the unchanged files unread.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));

        const auto bundleOf = [](const QString &output) {
            QByteArray bundle;
            for (const QString &part : PackerOutput::writtenFiles(output))
                bundle += readAll(part) + '\0';
            return bundle;
        };
        const auto compare = [&](const char *after) -> std::optional<PackerReuse> {
            const QString expectedOutput = m_temp.filePath(QStringLiteral("live-command-line.out"));
            const QString output = m_temp.filePath(QStringLiteral("live-service.out"));
            removeOutputs(expectedOutput);
            removeOutputs(output);
            request.output = expectedOutput;
            QStringList direct = packerArguments(request);
            direct.removeLast(); // the directory, which runPackerDirectly adds
            const DirectRun expected = runPackerDirectly(direct, request.directory, m_environment, m_work);
            request.output = output;
            const Result<PackerRun> run = m_service->run(invocation(packerArguments(request), output), {}, {});
            if (expected.exitCode != 0 || !run.ok()) {
                qWarning("%s: %s", after, qPrintable(run ? expected.errors : run.error().toString()));
                return std::nullopt;
            }
            if (bundleOf(output) != bundleOf(expectedOutput) || bundleOf(output).size() < 100) {
                qWarning("%s: the bundles differ", after);
                return std::nullopt;
            }
            if (parseSummary(run.value().report) != parseSummary(expected.report)) {
                qWarning("%s: the totals differ", after);
                return std::nullopt;
            }
            m_lastBundle = bundleOf(output);
            return run.value().reuse;
        };

        QVERIFY(compare("first run"));

        writeFile(live / "src/main.c", "// changed\nint main(void) { return 7; } /* " + std::string(QTest::currentDataTag()) + " */\n");
        const std::optional<PackerReuse> edited = compare("an edit");
        QVERIFY(edited);
        QCOMPARE(edited->processedDone, 1);
        QVERIFY(edited->processedKept > 30);
        QCOMPARE(edited->scannedDone, scans ? 1 : 0);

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
        if (!settings.contains(QStringLiteral("compress=true"))) // compression keeps declarations' shapes only
            QVERIFY(m_lastBundle.contains("VALUE7"));
    }

    void aStoppedRunLeavesNothingBehind()
    {
        const QString output = m_temp.filePath(QStringLiteral("stopped.out"));
        std::optional<Result<PackerRun>> stopped;
        std::jthread worker([&](std::stop_token stop) {
            stopped = serve(output, m_bigTree, stop);
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_service->isServing(), 120000);
        const qint64 killedProcess = m_service->processId();
        const int started = m_service->processesStarted();
        worker.request_stop();
        worker.join();

        QVERIFY(stopped && !stopped->ok());
        QCOMPARE(stopped->error().domain, AppError::wrapperDomain);
        QCOMPARE(stopped->error().code, int(RunnerError::Stopped));
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(killedProcess), 30000);

        // The next run is served by a fresh process and reports itself only.
        const QString nextOutput = m_temp.filePath(QStringLiteral("after-stop.out"));
        const Result<PackerRun> next = serve(nextOutput, m_tree);
        QVERIFY2(next.ok(), qPrintable(next ? QString() : next.error().toString()));
        QCOMPARE(m_service->processesStarted(), started + 1);
        QVERIFY(m_service->processId() != killedProcess);
        const QString &report = next.value().report;
        QCOMPARE(report.count(QStringLiteral("Total Files:")), 1);
        QVERIFY(!report.contains(QStringLiteral("bigfile")));
        const DirectRun expected = runPackerDirectly(defaultArguments(output), m_tree, m_environment, m_work);
        QCOMPARE(parseSummary(report), parseSummary(expected.report));
        QVERIFY(!readAll(nextOutput).contains("bigValue"));
    }

    // A run given a list of files (its "--stdin", in the folder that holds
    // them) against the command line with the same list: the same files
    // left out by ignore files (negations, a nested file, the ones above
    // linked folders), by type (a link to a file, a FIFO) or by absence, the
    // same odd names; the list is looked up file by file where it can be,
    // and a listed folder or link goes to the packer's own search.
    void aListIsSearchedAsTheCommandLineSearchesIt_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value
        QTest::addColumn<QStringList>("extra");    // listed besides the files
        QTest::addColumn<bool>("lookedUp");        // whether the list was looked up file by file
        QTest::newRow("the defaults") << QStringList() << QStringList() << true;
        QTest::newRow("no ignore files") << QStringList{"useGitignore=false", "useDotIgnore=false"} << QStringList() << true;
        QTest::newRow("a listed folder") << QStringList() << QStringList{"proj/sub"} << false;
        QTest::newRow("a listed link to a file") << QStringList() << QStringList{"alias.js"} << false;
    }
    void aListIsSearchedAsTheCommandLineSearchesIt()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, extra);
        QFETCH(bool, lookedUp);
        const fs::path folder = m_temp.root() / "listed" / QTest::currentDataTag();
        const fs::path user = m_temp.root() / "listed-user" / QTest::currentDataTag();
        writeFile(folder / "proj/.gitignore", "*.log\n!keep.log\nbuild/\n");
        writeFile(folder / "proj/.repomixignore", "secret.txt\n");
        writeFile(folder / "proj/.ignore", "*.tmp\n");
        writeFile(folder / "proj/sub/.gitignore", "local.txt\n/rooted.md\n");
        const std::vector<std::pair<std::string, std::string>> files{
            {"proj/a.js", "export const a = 1; // one\n"}, {"proj/x.log", "left out\n"}, {"proj/keep.log", "kept\n"},
            {"proj/build/out.js", "built();\n"}, {"proj/secret.txt", "hidden\n"}, {"proj/t.tmp", "scratch\n"},
            {"proj/sub/local.txt", "local\n"}, {"proj/sub/other.txt", "other\n"}, {"proj/sub/rooted.md", "# rooted\n"},
            {"proj/sub/deeper/rooted.md", "# deeper\n"}, {"odd (1) [x], y.txt", "odd\n"}, {"back\\slash.txt", "slash\n"},
            {"na\u00efve \u00fc.py", "print('naive')\n"}, {"space .md", "# space\n"}};
        for (const auto &[name, text] : files)
            writeFile(folder / name, text);
        writeFile(user / "inner.js", "inner();\n");
        writeFile(user / "debug.log", "linked and ignored by the folder above\n");
        fs::create_directory_symlink(user, folder / "proj/linked");
        fs::create_symlink(folder / "proj/a.js", folder / "alias.js");
        QVERIFY(::mkfifo((folder / "pipe.txt").c_str(), 0600) == 0);
        QStringList list{QStringLiteral("proj/linked/inner.js"), QStringLiteral("proj/linked/debug.log"),
                         QStringLiteral("pipe.txt"), QStringLiteral("gone.js"), QStringLiteral("proj/a.js")};
        for (const auto &file : files)
            list << QString::fromStdString(file.first);
        list << extra;

        PackRequest request;
        request.defaultRulesApplied = true;
        request.files = list;
        for (const QString &setting : std::as_const(settings))
            QVERIFY(request.options.set(setting.section(u'=', 0, 0), setting.section(u'=', 1)));
        const auto runWith = [&](PackerRunner &runner, const QString &name) -> std::optional<std::pair<PackerRun, QByteArray>> {
            request.output = m_temp.filePath(name);
            removeOutputs(request.output);
            PackerInvocation run = invocation(packerArguments(request), request.output);
            run.environment.workingDirectory = QString::fromStdString(folder.string());
            run.standardInput = list.join(u'\n').toUtf8();
            const Result<PackerRun> result = runner.run(run, {}, {});
            if (!result) {
                qWarning("%s: %s", qPrintable(name), qPrintable(result.error().toString()));
                return std::nullopt;
            }
            return std::pair{result.value(), readAll(request.output)};
        };
        CommandLineRunner commandLine(bundledPacker());
        const auto expected = runWith(commandLine, QStringLiteral("listed-command-line.txt"));
        const auto served = runWith(*m_service, QStringLiteral("listed-service.txt"));
        QVERIFY(expected && served);
        QCOMPARE(served->second, expected->second);
        QCOMPARE(parseSummary(served->first.report), parseSummary(expected->first.report));
        const bool ignoreFiles = !settings.contains(QStringLiteral("useGitignore=false"));
        QCOMPARE(served->second.contains("left out"), !ignoreFiles);
        QCOMPARE(served->second.contains("linked and ignored"), !ignoreFiles);
        QCOMPARE(served->second.contains("# deeper"), true);
        QVERIFY(served->second.contains("odd") && served->second.contains("slash") && served->second.contains("naive"));
        QVERIFY(!served->second.contains("File: pipe.txt") && !served->second.contains("File: alias.js"));
        const auto looked = std::find_if(served->first.steps.cbegin(), served->first.steps.cend(),
                                         [](const PackerStep &step) { return step.name == QLatin1String("listedSearch"); });
        QCOMPARE(looked != served->first.steps.cend(), lookedUp);
    }

    // The new options change the bundle as they say, on a real source tree
    // (the packer's own code).
    void optionsDoWhatTheySay()
    {
        // A copy outside this checkout, whose .gitignore would leave the build tree out.
        const fs::path copy = m_temp.root() / "real-source";
        fs::copy(LUMBREL_TEST_RESOURCES "/repomix/lib/core", copy, fs::copy_options::recursive);
        const QString tree = QString::fromStdString(copy.string());
        const auto pack = [&](const QStringList &settings, const QString &name) {
            PackRequest request;
            request.directory = tree;
            request.output = m_temp.filePath(name);
            for (const QString &setting : settings)
                request.options.set(setting.section(u'=', 0, 0), setting.section(u'=', 1));
            if (!request.options.text(OptionKey::instructions).isEmpty()) {
                const QString file = m_temp.filePath(name + QStringLiteral(".instructions"));
                writeFile(file.toStdString(), request.options.text(OptionKey::instructions).toStdString());
                request.optionFiles.insert(OptionKey::instructions, file);
            }
            removeOutputs(request.output);
            const Result<PackerRun> run = m_service->run(invocation(packerArguments(request), request.output), {}, {});
            QByteArray bundle;
            QStringList files;
            for (const QString &part : PackerOutput::writtenFiles(request.output)) {
                const QByteArray text = readAll(part);
                bundle += text;
                static const QRegularExpression header(QStringLiteral("^File: (.*)$"), QRegularExpression::MultilineOption);
                for (auto it = header.globalMatch(QString::fromUtf8(text)); it.hasNext();)
                    files << it.next().captured(1);
            }
            return std::tuple{run.ok() ? parseSummary(run.value().report) : RunSummary(), bundle, files,
                              PackerOutput::writtenFiles(request.output).size()};
        };
        const auto [plain, plainBundle, plainFiles, plainParts] = pack({}, QStringLiteral("plain.txt"));
        QVERIFY2(plain.totalFiles > 50, qPrintable(QString::number(plain.totalFiles)));
        const auto [compressed, compressedBundle, compressedFiles, compressedParts] = pack({"compress=true"}, QStringLiteral("compressed.txt"));
        QCOMPARE(compressed.totalFiles, plain.totalFiles);
        QVERIFY2(compressed.estimatedTokens < plain.estimatedTokens * 3 / 4,
                 qPrintable(QStringLiteral("%1 of %2 tokens").arg(compressed.estimatedTokens).arg(plain.estimatedTokens)));
        const auto [older, olderBundle, olderFiles, olderParts] = pack({"tokenEncoding=cl100k_base"}, QStringLiteral("cl100k.txt"));
        QCOMPARE(olderBundle, plainBundle);
        QVERIFY(older.estimatedTokens != plain.estimatedTokens);
        const auto [split, splitBundle, splitFiles, parts] =
            pack({"splitOutput=100kb", "instructions=Explain the packer's output step."}, QStringLiteral("split.txt"));
        QVERIFY(parts > 1);
        QStringList together = splitFiles, whole = plainFiles; // every file once (grouped by folder)
        together.sort();
        whole.sort();
        QCOMPARE(together, whole);
        QVERIFY(splitBundle.contains("Explain the packer's output step."));
        QVERIFY(!plainBundle.contains("Explain the packer's output step."));
    }

    // The warm packer dies in the middle of a run: the run is done again on
    // the command line, gives the bundle a direct run gives, and leaves no
    // output of the dead run and no process behind.
    void aRunWhoseServiceDiesEndsOnTheCommandLine()
    {
        RepomixWrapper wrapper(bundledPacker());
        wrapper.setStageByList(false); // the direct run below packs the staged folder
        wrapper.startService();
        const Result<Staging> staged = wrapper.stage({{QUrl::fromLocalFile(m_bigTree)}});
        QVERIFY(staged.ok());
        PackRequest request = RepomixWrapper::requestFor(staged.value());
        request.output = freshOutput();
        std::atomic_bool serving = false;
        std::optional<Result<PackResult>> result;
        std::jthread worker([&] { result = wrapper.pack(request, {}, [&](const PackerProgress &) { serving = true; }); });
        QTRY_VERIFY_WITH_TIMEOUT(serving, 120000);
        std::vector<pid_t> services = childProcesses(::getpid(), "packer-service.cjs");
        std::erase(services, static_cast<pid_t>(m_service->processId())); // the other tests' service
        QCOMPARE(services.size(), std::size_t(1));
        ::kill(services.front(), SIGKILL);
        worker.join();

        QVERIFY(result && result->ok());
        QCOMPARE(result->value().outputFiles, QStringList{request.output});
        QVERIFY(result->value().files.isEmpty()); // counted by the command line
        QStringList direct = jobArguments(request);
        direct.replace(1, m_temp.filePath(QStringLiteral("dying-direct.out")));
        const DirectRun expected = runPackerDirectly(direct, request.directory, m_environment, m_work);
        QCOMPARE(result->value().totals, parseSummary(expected.report));
        QCOMPARE(readAll(request.output), readAll(m_temp.filePath(QStringLiteral("dying-direct.out"))));
        QTRY_VERIFY(processEnded(services.front()));
        QFile::remove(request.output);
        wrapper.discardDirectory(staged.value().directory);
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
            const QString output = m_temp.filePath(QStringLiteral("unserved.out"));
            return otherVersion.run(invocation(defaultArguments(output) << m_tree, output), {}, {});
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
        const std::string unifiedUrl = QUrl::fromLocalFile(QDir::cleanPath(unified)).toString().toStdString();
        const QString worker = m_temp.filePath(QStringLiteral("breaking-worker.mjs"));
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
            const QString output = m_temp.filePath(QStringLiteral("breaking.out"));
            removeOutputs(output);
            return service.run(invocation(defaultArguments(output) << directory, output, environment), {}, {});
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

    // Without runs for a while the process ends; the next run starts it
    // again and leaves itself to the command line, the one after is served.
    void endsWhenIdleAndStartsAgainOnDemand()
    {
        PackerService::Limits limits;
        limits.idleExit = std::chrono::milliseconds(300);
        PackerService service(bundledPacker(), limits);
        const auto run = [&] {
            const QString output = m_temp.filePath(QStringLiteral("dormant.out"));
            removeOutputs(output);
            return service.run(invocation(defaultArguments(output) << m_tree, output), {}, {});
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

    // The report of its size that follows a run can be read together with
    // the run's answer, before the run's thread has taken that answer: the
    // process still ends when idle. A stand-in service writes both at once.
    void endsWhenIdleAlsoWhenItsSizeCameWithTheAnswer()
    {
        QTemporaryDir other;
        const fs::path resources = fs::path(other.path().toStdString());
        writeFile(resources / "repomix/bin/repomix.cjs", "");
        writeFile(resources / "service/packer-service.cjs", R"(
const fs = require('node:fs');
const frame = (object) => '\x1e' + JSON.stringify(object) + '\n';
process.stdout.write(frame({ ready: true, packer: 'stand-in' }));
require('node:readline').createInterface({ input: process.stdin })
  .on('line', (line) => {
    const request = JSON.parse(line);
    fs.writeFileSync(request.args[request.args.indexOf('--output') + 1], 'bundle');
    process.stdout.write(frame({ id: request.id, exitCode: 0, stdout: '', stdoutUtf8: true }) + frame({ resident: 1000 }));
  })
  .on('close', () => process.exit(0));
)");
        PackerService::Limits limits;
        limits.idleExit = std::chrono::milliseconds(300);
        for (int run = 0; run < 3; ++run) {
            PackerService service({bundledPacker().runtime, other.filePath(QStringLiteral("repomix/bin/repomix.cjs"))}, limits);
            const QString output = m_temp.filePath(QStringLiteral("stand-in.out"));
            removeOutputs(output);
            const Result<PackerRun> served = service.run(invocation(defaultArguments(output) << m_tree, output), {}, {});
            QVERIFY2(served.ok(), qPrintable(served ? QString() : served.error().toString()));
            QTRY_VERIFY_WITH_TIMEOUT(service.isDormant(), 10000);
        }
    }

    void restartsAfterItsLimitAndForAnotherEnvironment()
    {
        const qint64 unlimited = qint64(1) << 50;
        PackerService service(bundledPacker(), PackerService::Limits{2, unlimited, unlimited});
        const QString output = m_temp.filePath(QStringLiteral("limited.out"));
        const auto serveWith = [&](const QProcessEnvironment &environment) {
            return service.run(invocation(defaultArguments(output) << m_tree, output, environment), {}, {}).ok();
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

    void replacesAProcessThatStaysBigWhileIdle()
    {
        // Every process is too big here: each is replaced once it has been idle.
        PackerService service(bundledPacker(), PackerService::Limits{100, qint64(1) << 50, 1, std::chrono::milliseconds(0)});
        const QString output = m_temp.filePath(QStringLiteral("idle.out"));
        const Result<PackerRun> run = service.run(invocation(defaultArguments(output) << m_tree, output), {}, {});
        QVERIFY(run.ok());
        QTRY_VERIFY_WITH_TIMEOUT(service.processesStarted() == 2 && service.processId() > 0, 60000);
    }

private:
    // The job arguments of a run with the default options into `output`.
    static QStringList defaultArguments(const QString &output)
    {
        PackRequest request;
        request.output = output;
        return jobArguments(request);
    }
    PackerInvocation invocation(const QStringList &arguments, const QString &output,
                                std::optional<QProcessEnvironment> environment = {}) const
    {
        return {arguments, output, PackerEnvironment{environment.value_or(m_environment), m_work, {}}};
    }
    Result<PackerRun> serve(const QString &output, const QString &directory, std::stop_token stop = {})
    {
        return m_service->run(invocation(defaultArguments(output) << directory, output), stop, {});
    }
    static void removeOutputs(const QString &output)
    {
        for (const QString &file : PackerOutput::writtenFiles(output))
            QFile::remove(file);
    }

    PrivateTemp m_temp;
    QByteArray m_lastBundle; // of the last incremental run compared
    QString m_tree;
    QString m_bigTree;
    QString m_work;
    QProcessEnvironment m_environment;
    std::unique_ptr<PackerService> m_service;
};

QTEST_GUILESS_MAIN(PackerServiceTest)
#include "tst_packer_service.moc"
