// Staging as a list (one link per chosen item, the files named to the packer)
// against staging with links of every file, with the real packer through
// both runners: the same bundle byte for byte, no field of the user's files
// changed, nothing read outside the list, and links where a list cannot do.
#include "FakePacker.h"
#include "PackerOutput.h"
#include "PrivateArea.h"
#include "RepomixWrapper.h"
#include "RunnerError.h"
#include "TestFiles.h"

#include <QTest>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>

namespace fs = std::filesystem;

namespace {

// Every field of an entry that anything but reading it could change.
struct Fields
{
    dev_t device;
    ino_t inode;
    mode_t mode;
    nlink_t links;
    uid_t owner;
    gid_t group;
    off_t size;
    timespec modified;
    timespec changed;

    bool operator==(const Fields &other) const
    {
        return device == other.device && inode == other.inode && mode == other.mode && links == other.links
            && owner == other.owner && group == other.group && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::map<std::string, Fields> fieldsUnder(const fs::path &root)
{
    std::map<std::string, Fields> fields;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        fields[entry.path().string()] = {st.st_dev, st.st_ino, st.st_mode, st.st_nlink, st.st_uid,
                                         st.st_gid, st.st_size, st.st_mtim, st.st_ctim};
    }
    return fields;
}

struct Packed
{
    QByteArray bundle;
    RunSummary totals;
    QStringList listed; // the staging's file list
    bool onlyLinksStaged = true;
    QStringList stagedLinks; // the symbolic links in the staging, relative to it
    int hardLinks = 0;       // staged files that share their inode with another
};

} // namespace

class StagingListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_temp.filePath(QStringLiteral("cache")).toUtf8());
        const fs::path user = m_temp.root() / "user";
        writeFile(user / "proj/src/main.c", "// entry\nint main(void)\n{\n\n    return 0; /* none */\n}\n");
        writeFile(user / "proj/src/lib/util.js", "/** util */\nexport const twice = (x) => x * 2; // doubled\n");
        writeFile(user / "proj/docs/read me.md", "# Read me\n\n<!-- note -->\nText.\n");
        writeFile(user / "proj/odd (1) [x], y.txt", "odd name\n");
        writeFile(user / "proj/na\u00efve-\u00fc.py", "# comment\nprint('hi')\n");
        writeFile(user / "proj/deep/a/b/c/d/leaf.ts", "export const leaf = 1;\n");
        writeFile(user / "proj/config/credentials.txt",
                  "aws_access_key_id = AKIAZ3MSJV4WUIV3MUXM\naws_secret_access_key = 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\n");
        writeFile(user / "proj/node_modules/pkg/index.js", "module.exports = 1;\n");
        writeFile(user / "proj/.git/config", "[core]\n");
        fs::create_symlink("src/main.c", user / "proj/link-to-main.c");
        // Were the packer to read anything outside the list (here: ignore
        // files it looks for itself, which staging leaves out as special
        // files), it would wait on these.
        ::mkfifo((user / "proj/.repomixignore").c_str(), 0600);
        ::mkfifo((user / "proj/src/.gitignore").c_str(), 0600);
        ::mkfifo((user / "proj/node_modules/.ignore").c_str(), 0600);
        writeFile(user / "other/proj/README.md", "# Another project of the same name\n");
        writeFile(user / "notes.md", "# Notes\n\n- one\n");
        fs::create_directory_symlink(user / "proj/src/lib", user / "shortcut");
        m_user = user;
        m_items = {urlOf(user / "proj"), urlOf(user / "other/proj"), urlOf(user / "notes.md"), urlOf(user / "shortcut")};
    }

    void aListBundlesWhatLinksBundle_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<bool>("warm");
        QTest::newRow("plain, the warm packer") << QStringList() << QString() << true;
        QTest::newRow("plain, the command line") << QStringList() << QString() << false;
        QTest::newRow("xml, every switch turned, ignore patterns, the warm packer")
            << QStringList{"style=xml", "addSummary=false", "addFileStructure=false", "removeEmptyLines=true",
                           "removeComments=false", "showLineNumbers=true", "securityCheck=false"}
            << QStringLiteral("*.py, docs") << true;
        QTest::newRow("markdown, compressed, split, the command line")
            << QStringList{"style=markdown", "compress=true", "splitOutput=10kb", "headerText=Listed"} << QString()
            << false;
    }
    void aListBundlesWhatLinksBundle()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, ignore);
        QFETCH(bool, warm);
        OptionValues options;
        for (const QString &setting : std::as_const(settings))
            QVERIFY(options.set(setting.section(u'=', 0, 0), setting.section(u'=', 1)));

        const std::optional<Packed> listed = pack(m_items, options, true, warm, ignore);
        const std::optional<Packed> linked = pack(m_items, options, false, false, ignore);
        QVERIFY(listed && linked);
        QCOMPARE(listed->listed.contains(QStringLiteral("proj/docs/read me.md")), ignore.isEmpty());
        QVERIFY(listed->listed.contains(QStringLiteral("proj/odd (1) [x], y.txt")));
        QVERIFY(listed->listed.contains(QStringLiteral("proj (2)/README.md")));
        QVERIFY(listed->listed.contains(QStringLiteral("notes.md")));
        QVERIFY(listed->listed.contains(QStringLiteral("shortcut/util.js")));
        QVERIFY(listed->onlyLinksStaged);
        QVERIFY(linked->listed.isEmpty());
        QCOMPARE(listed->totals, linked->totals);
        QCOMPARE(listed->bundle, linked->bundle);
        QVERIFY(listed->bundle.contains("proj (2)/README.md"));
        QVERIFY(!listed->bundle.contains("module.exports"));
    }

    // A list changes nothing of the user's files; links of every file change
    // their change time and link count while they last (which shows that the
    // comparison sees such a change).
    void aListLeavesEveryFieldOfTheUsersFiles()
    {
        const std::map<std::string, Fields> before = fieldsUnder(m_user);
        for (const bool warm : {true, false})
            QVERIFY(pack(m_items, {}, true, warm));
        QVERIFY(fieldsUnder(m_user) == before);

        // Links: the change time moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QVERIFY(pack(m_items, {}, false, false));
        QVERIFY(!(fieldsUnder(m_user) == before));
    }

    // Ignore files inside a chosen folder: the packer finds them in a list
    // too (their folders are private folders, the others links), so a list
    // leaves out what they name as links do, links no file of the user's
    // and changes no field of theirs.
    void aListReadsTheIgnoreFilesOfTheFolders_data() { warmOrCommandLine(); }
    void aListReadsTheIgnoreFilesOfTheFolders()
    {
        QFETCH(bool, warm);
        const fs::path project = m_temp.root() / "ignoring" / QTest::currentDataTag();
        writeFile(project / ".gitignore", "*.log\ngenerated/\n");
        writeFile(project / "README.md", "# Ignoring\n");
        writeFile(project / "app.log", "left out at the root\n");
        writeFile(project / "generated/out.js", "left out as a folder\n");
        writeFile(project / "src/main.c", "int main(void) { return 0; }\n");
        writeFile(project / "src/debug.log", "left out below\n");
        writeFile(project / "src/types/.ignore", "*.gen.ts\n");
        writeFile(project / "src/types/types.gen.ts", "left out by the .ignore\n");
        writeFile(project / "src/types/types.ts", "export type T = 1;\n");
        writeFile(project / "docs/.repomixignore", "draft.md\n");
        writeFile(project / "docs/draft.md", "left out by the .repomixignore\n");
        writeFile(project / "docs/guide.md", "# Guide\n");
        writeFile(project / "lib/util.js", "export const u = 1;\n");
        const QList<QUrl> items{urlOf(project), urlOf(m_user / "notes.md")};
        const std::map<std::string, Fields> before = fieldsUnder(project);

        std::optional<Packed> listed = pack(items, {}, true, warm);
        QVERIFY(listed);
        QVERIFY(fieldsUnder(project) == before);
        const std::optional<Packed> linked = pack(items, {}, false, false);
        QVERIFY(linked);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(listed->listed.contains(name + QStringLiteral("/src/types/types.ts")));
        QCOMPARE(listed->hardLinks, 0);
        listed->stagedLinks.sort();
        QCOMPARE(listed->stagedLinks, QStringList({name + QStringLiteral("/generated"), name + QStringLiteral("/lib")}));
        QCOMPARE(listed->bundle, linked->bundle);
        QCOMPARE(listed->totals, linked->totals);
        QVERIFY(listed->bundle.contains("export type T"));
        QVERIFY(listed->bundle.contains("# Guide"));
        QVERIFY(!listed->bundle.contains("left out"));
    }

    // Where a list could mean more to the packer than its files, the files
    // are linked as before, and the bundle is the same either way.
    void linksWhereAListCannotDo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a glob character in a name") << "all*.txt";
        QTest::newRow("a brace in a name") << "{a,b}.txt";
    }
    void linksWhereAListCannotDo()
    {
        QFETCH(QString, name);
        const fs::path folder = m_temp.root() / "special" / QTest::currentDataTag();
        writeFile(folder / "allowed.txt", "kept\n");
        writeFile(folder / "skipped.log", "left out by the ignore file\n");
        writeFile(folder / "notes.md", "# notes\n");
        writeFile(folder / name.toStdString(), "*.log\n");
        RepomixWrapper wrapper(bundledPacker());
        const Result<Staging> staged = wrapper.stage({{urlOf(folder)}});
        QVERIFY(staged.ok());
        QVERIFY(staged.value().files.isEmpty());
        QVERIFY(fs::is_regular_file(fs::path(staged.value().directory.toLocalFile().toStdString()) / QTest::currentDataTag()
                                    / "allowed.txt"));
        wrapper.discardDirectory(staged.value().directory);
    }

    // Chosen files with the names of the packer's own files (its
    // configuration, which it would load and, as a script, run; files of its
    // earlier name, about which it would ask on the terminal) are packed as
    // any other file, by both packers.
    void chosenFilesWithThePackersOwnNamesArePackedAsFiles_data() { warmOrCommandLine(); }
    void chosenFilesWithThePackersOwnNamesArePackedAsFiles()
    {
        QFETCH(bool, warm);
        const fs::path folder = m_temp.root() / "own-names" / QTest::currentDataTag();
        writeFile(folder / "repomix.config.json", "{\"output\": {\"headerText\": \"Taken for configuration\"}}\n");
        writeFile(folder / "repomix.config.cjs", "require('node:fs').writeFileSync(__dirname + '/../ran', '');\n");
        writeFile(folder / "repopack-output.txt", "an old bundle\n");
        writeFile(folder / "notes.md", "# notes\n");
        const QList<QUrl> items{urlOf(folder / "repomix.config.json"), urlOf(folder / "repomix.config.cjs"),
                                urlOf(folder / "repopack-output.txt"), urlOf(folder / "notes.md")};

        const std::optional<Packed> packed = pack(items, {}, true, warm);
        QVERIFY(packed);
        QVERIFY(packed->listed.isEmpty());
        QCOMPARE(packed->totals.totalFiles, 4);
        QCOMPARE(packed->bundle.count("Taken for configuration"), 1); // the file's text, not a header
        QVERIFY(packed->bundle.contains("an old bundle"));
        QVERIFY(!fs::exists(folder / "ran"));
        QVERIFY(!fs::exists(m_temp.root() / "own-names" / "ran"));
    }

private:
    // The rows of a test run by both packers.
    static void warmOrCommandLine()
    {
        QTest::addColumn<bool>("warm");
        QTest::newRow("the warm packer") << true;
        QTest::newRow("the command line") << false;
    }

    // Stages `items` as a list or with links, and packs them with the
    // warm packer or the command line.
    std::optional<Packed> pack(const QList<QUrl> &items, const OptionValues &options, bool asList, bool warm,
                               const QString &ignore = {})
    {
        RepomixWrapper wrapper(bundledPacker());
        wrapper.setStageByList(asList);
        if (warm)
            wrapper.startService();
        const Result<Staging> staged = wrapper.stage({items, ignore});
        if (!staged) {
            qWarning("%s", qPrintable(staged.error().toString()));
            return std::nullopt;
        }
        Packed packed;
        packed.listed = staged.value().files;
        const fs::path directory = staged.value().directory.toLocalFile().toStdString();
        for (const fs::directory_entry &entry : fs::directory_iterator(directory)) // links, or copies of chosen files
            packed.onlyLinksStaged = packed.onlyLinksStaged && (entry.is_symlink() || fs::hard_link_count(entry.path()) == 1);
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(directory)) { // links not followed
            if (entry.is_symlink())
                packed.stagedLinks << QString::fromStdString(entry.path().lexically_relative(directory).generic_string());
            else if (entry.is_regular_file() && fs::hard_link_count(entry.path()) > 1)
                ++packed.hardLinks;
        }

        PackRequest request = RepomixWrapper::requestFor(staged.value());
        request.options = options;
        request.output = PrivateArea::scratchFile(QStringLiteral(".txt")).value();
        // Reading outside the list could block; a run stops after a minute.
        std::stop_source stop;
        std::jthread watchdog([&stop](std::stop_token done) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, done, std::chrono::seconds(60), [] { return false; });
            if (!done.stop_requested())
                stop.request_stop();
        });
        const Result<PackResult> run = wrapper.pack(request, stop.get_token());
        watchdog.request_stop();
        wrapper.discardDirectory(staged.value().directory);
        if (!run) {
            qWarning("%s", qPrintable(run.error().toString()));
            return std::nullopt;
        }
        for (const QString &part : run.value().outputFiles) {
            packed.bundle += readAll(part);
            QFile::remove(part);
        }
        packed.totals = run.value().totals;
        return packed;
    }

    PrivateTemp m_temp;
    fs::path m_user;
    QList<QUrl> m_items;
};

QTEST_GUILESS_MAIN(StagingListTest)
#include "tst_staging_list.moc"
