// Frame images as an artist looks at them: the real program against the stand-in farm, driven by
// real input events on its own X server. A job of our own renders on the farm into two output
// folders, the same frames as linear EXR ("beauty") and as PNG ("proxy"); the PNG holds the
// pixels the EXR encodes, so the screen can be compared with the frame's own pixels, and the
// colour conversion with the decoding vectors of the unit tests (linear 0.05, 0.18 and 0.5 show
// as 63, 118 and 188 when converted to sRGB, as 13, 46 and 128 when taken as sRGB already).
#include "ProgramSession.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace acceptance;

namespace {

const QString kJobName = QStringLiteral("acceptance-frames");
constexpr int kJobFrames = 40;
// Mean difference per channel (0-255) allowed between a picture on screen and the frame scaled
// to it: resampling differs, a placeholder or another picture is far off.
constexpr double kPictureTolerance = 12;
// Per channel, for one sampled pixel of the preview (texture filtering, half floats).
constexpr int kPixelTolerance = 3;

struct DecodingVector
{
    double linear;
    int converted; // shown in "Detect": the file says linear, converted to sRGB
    int asIs;      // shown in "sRGB": taken as display values already
};

// The same vectors as the decoding tests under tests/vornui.
const DecodingVector kVectors[] = {{0.05, 63, 13}, {0.18, 118, 46}, {0.5, 188, 128}};

QRect rectOf(const QJsonObject& object)
{
    return {object.value("x").toInt(), object.value("y").toInt(), object.value("w").toInt(),
            object.value("h").toInt()};
}

QImage screenImage()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32)
                  : QImage();
}

// Mean difference per channel between the screen inside the rectangle and the picture scaled
// to it; the border pixel is left out (the rectangle may be rounded outward).
double meanDifference(const QImage& screen, const QRect& rect, const QImage& picture)
{
    if (rect.width() < 4 || rect.height() < 4 || !screen.rect().contains(rect))
        return 255;
    const QImage expected =
        picture.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 1; y < rect.height() - 1; ++y) {
        for (int x = 1; x < rect.width() - 1; ++x) {
            const QRgb a = screen.pixel(rect.x() + x, rect.y() + y);
            const QRgb b = expected.pixel(x, y);
            sum +=
                qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            count += 3;
        }
    }
    return double(sum) / double(count);
}

int channel(QRgb pixel, int c)
{
    return c == 0 ? qRed(pixel) : c == 1 ? qGreen(pixel) : qBlue(pixel);
}

// A place in the frame where one channel holds a vector's converted value, in a flat stretch of
// the frame's gradient, away from the job and frame numbers drawn in its middle.
struct Sample
{
    QPoint at;
    int channel = -1;
    DecodingVector vector{};
};

QList<Sample> vectorSamples(const QImage& frame)
{
    QList<Sample> samples;
    const int y = frame.height() / 30;
    for (const DecodingVector& vector : kVectors) {
        Sample best;
        for (int x = frame.width() / 20; x < frame.width() * 19 / 20 && best.channel < 0; ++x) {
            for (int c = 0; c < 3; ++c) {
                const auto flat = [&](int dx) {
                    return qAbs(channel(frame.pixel(x + dx, y), c) - vector.converted) <= 1;
                };
                if (channel(frame.pixel(x, y), c) == vector.converted && flat(-3) && flat(3)) {
                    best = {QPoint(x, y), c, vector};
                    break;
                }
            }
        }
        if (best.channel >= 0)
            samples.append(best);
    }
    return samples;
}

// The screen pixel showing the frame's pixel, in the picture's rectangle on screen.
QPoint onScreen(const QRect& picture, const QSize& frame, const QPoint& at)
{
    return {picture.x() + int((at.x() + 0.5) * picture.width() / frame.width()),
            picture.y() + int((at.y() + 0.5) * picture.height() / frame.height())};
}

} // namespace

class TestAcceptanceFrames : public QObject, public ProgramSession
{
    Q_OBJECT

private:
    int m_jobId = 0;
    // Each frame's output paths as the farm reports them: the EXR, then its PNG twin.
    QList<QStringList> m_outputs;

    QJsonObject frameImages() { return m_probe->ask(query("frameImages")); }
    QJsonObject preview() { return frameImages().value("preview").toObject(); }

    // The PNG twin of an output path of the job.
    QImage framePixels(const QString& path) const
    {
        for (const QStringList& outputs : m_outputs) {
            if (outputs.contains(path))
                return QImage(outputs.last()).convertToFormat(QImage::Format_RGB32);
        }
        return QImage();
    }

    QString folderOf(int output) const
    {
        return QFileInfo(m_outputs.value(0).value(output)).path();
    }

    // The preview's picture on screen holds the frame's pixel values at the samples, channel by
    // channel, as `expected` gives them.
    bool previewShows(const QList<Sample>& samples,
                      const std::function<int(const Sample&)>& expected, QString* seen)
    {
        const QJsonObject panel = preview();
        const QImage frame = framePixels(panel.value("path").toString());
        const QRect picture = rectOf(panel.value("picture").toObject());
        const QImage screen = screenImage();
        seen->clear();
        bool all = !samples.isEmpty() && !frame.isNull();
        for (const Sample& sample : samples) {
            const QPoint point = onScreen(picture, frame.size(), sample.at);
            const int shown =
                screen.rect().contains(point) ? channel(screen.pixel(point), sample.channel) : -1;
            *seen += QStringLiteral("linear %1 channel %2: %3 (want %4); ")
                         .arg(sample.vector.linear)
                         .arg(sample.channel)
                         .arg(shown)
                         .arg(expected(sample));
            all = all && qAbs(shown - expected(sample)) <= kPixelTolerance;
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        setUpRun();
        if (QTest::currentTestFailed())
            return;
        // One job of our own, every frame written twice: linear EXR and its PNG twin.
        m_jobId = m_farm
                      .ask(QStringLiteral(
                               "result = vn.submit({'name': '%1', 'prototype': 'cmdline', "
                               "'cpus': %2, 'priority': 99, 'agenda': vn.genframes('1-%2'), "
                               "'package': {'output': 'beauty/%1.####.exr,proxy/%1.####.png'}})"
                               "[0]['id']")
                               .arg(kJobName)
                               .arg(kJobFrames))
                      .toInt();
        QVERIFY(m_jobId > 0);
        QVERIFY(farmFinishes(m_jobId));
        const QJsonArray results =
            m_farm
                .ask(QStringLiteral("result = [w['result'] for w in vn.jobinfo(id=%1, "
                                    "agenda=True)[0].agenda()]")
                         .arg(m_jobId))
                .toArray();
        QCOMPARE(results.size(), kJobFrames);
        for (const QJsonValue& result : results) {
            QString text = result.toString();
            QVERIFY2(text.startsWith("(outputPaths=") && text.endsWith(')'), qPrintable(text));
            text = text.mid(13).chopped(1);
            const QStringList paths = text.split(',');
            QCOMPARE(paths.size(), 2);
            QVERIFY2(paths[0].endsWith(".exr") && paths[1].endsWith(".png"), qPrintable(text));
            for (const QString& path : paths)
                QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
            QVERIFY(!QImage(paths[1]).isNull());
            m_outputs.append(paths);
        }
        QVERIFY(folderOf(0) != folderOf(1));
        QVERIFY2(startProgram(), "the program did not show its filled lists");
    }

    void init() { beginStep(); }
    void cleanup() { endStep(); }
    void cleanupTestCase() { tearDown(); }

    // Picking the rendered job fills the frame list with the frames' own pictures, and the
    // thumbnail wall with every output, one group per output folder.
    void renderedJobShowsItsThumbnails()
    {
        QVERIFY(pickRow(kJobDock, "ID", QString::number(m_jobId)));
        QVERIFY(dockShown("framesDock"));

        // One row per frame of the farm, each showing its frame's first output.
        QJsonArray list;
        QVERIFY(waitUntil([&] {
            list = frameImages().value("frameList").toArray();
            return list.size() == kJobFrames;
        }));
        for (int i = 0; i < kJobFrames; ++i)
            QCOMPARE(list.at(i).toObject().value("path").toString(), m_outputs.at(i).first());

        // The thumbnails in sight show the frames, not the black placeholder.
        QString seen;
        const auto thumbnailsMatch = [&] {
            const QImage screen = screenImage();
            const QJsonArray rows = frameImages().value("frameList").toArray();
            int compared = 0;
            seen.clear();
            for (const QJsonValue& value : rows) {
                const QJsonObject entry = value.toObject();
                if (!entry.value("visible").toBool() || entry.value("selected").toBool())
                    continue;
                const double difference = meanDifference(
                    screen, rectOf(entry), framePixels(entry.value("path").toString()));
                seen +=
                    QStringLiteral("%1: %2; ").arg(entry.value("path").toString()).arg(difference);
                if (difference > kPictureTolerance)
                    return false;
                ++compared;
            }
            return compared >= 3;
        };
        QVERIFY2(waitUntil(thumbnailsMatch), qPrintable(seen));
        qInfo("frame list, mean difference per thumbnail: %s", qPrintable(seen));
        snap("frame-list");

        // The thumbnail wall: the two output folders, each with its frames' file names.
        QVERIFY(showTab("Thumbnails"));
        QVERIFY(waitForDock("thumbnailsDock", true));
        QJsonArray folders;
        const auto grouped = [&] {
            folders = frameImages().value("thumbnails").toArray();
            if (folders.size() != 2)
                return false;
            for (int output = 0; output < 2; ++output) {
                const QJsonObject group = folders.at(output).toObject();
                const QJsonArray pictures = group.value("pictures").toArray();
                if (group.value("folder").toString() != folderOf(output) ||
                    pictures.size() != kJobFrames)
                    return false;
                for (int i = 0; i < kJobFrames; ++i) {
                    if (pictures.at(i).toObject().value("caption").toString() !=
                        QFileInfo(m_outputs.at(i).at(output)).fileName())
                        return false;
                }
            }
            return true;
        };
        QVERIFY2(waitUntil(grouped), qPrintable(compact(folders)));

        // Each group shows the pictures of its own folder: the first rows of the first, then,
        // scrolled down with the mouse wheel, those of the second.
        for (int output = 0; output < 2; ++output) {
            const QJsonObject viewer = m_probe->ask(query("widget", {{"name", "thumbnailViewer"}}));
            // The wall's pictures of this output, as the probe places them now.
            const auto wallPictures = [&] {
                return frameImages()
                    .value("thumbnails")
                    .toArray()
                    .at(output)
                    .toObject()
                    .value("pictures")
                    .toArray();
            };
            int compared = 0;
            const auto wallMatches = [&] {
                const QImage screen = screenImage();
                const QJsonArray pictures = wallPictures();
                compared = 0;
                seen.clear();
                for (int i = 0; i < pictures.size(); ++i) {
                    const QJsonObject picture = pictures.at(i).toObject();
                    if (!picture.value("visible").toBool())
                        continue;
                    if (!picture.value("loaded").toBool())
                        return false;
                    const double difference = meanDifference(
                        screen, rectOf(picture), framePixels(m_outputs.at(i).at(output)));
                    seen += QStringLiteral("%1: %2; ").arg(i).arg(difference);
                    if (difference > kPictureTolerance)
                        return false;
                    ++compared;
                }
                return compared >= 2;
            };
            const auto inSight = [&] {
                const QJsonArray pictures = wallPictures();
                return std::any_of(pictures.begin(), pictures.end(), [](const QJsonValue& picture) {
                    return picture.toObject().value("visible").toBool();
                });
            };
            // Waits for the pictures in sight to show their frames; turns the wheel while none
            // of the folder's is in sight.
            for (int turn = 0; turn < 80; ++turn) {
                // Pictures in sight that never show their frames end the search.
                if (!waitUntil([&] { return wallMatches() || !inSight(); }) || wallMatches())
                    break;
                QVERIFY(Input::moveTo(viewer));
                QVERIFY(Input::run({"click", "--repeat", "3", "5"}));
            }
            QVERIFY2(wallMatches(),
                     qPrintable(QStringLiteral("folder %1: %2").arg(output).arg(seen)));
            qInfo("thumbnail wall, folder %d, mean difference per picture: %s", output,
                  qPrintable(seen));
            snap(QStringLiteral("thumbnails-%1").arg(QFileInfo(folderOf(output)).fileName()));
        }
    }

    // The preview plays the frames, pauses on Space and steps with the arrow keys; it shows
    // them by folder, the EXR frames first.
    void previewPlaysAndSteps()
    {
        QVERIFY(showTab("Preview"));
        QVERIFY(waitForDock("previewDock", true));
        QJsonObject panel = m_probe
                                ->waitFor(query("frameImages"),
                                          [](const QJsonObject& answer) {
                                              const QJsonObject panel =
                                                  answer.value("preview").toObject();
                                              return panel.value("visible").toBool() &&
                                                     panel.value("current").toInt() == 0;
                                          })
                                .value("preview")
                                .toObject();
        QCOMPARE(panel.value("frames").toInt(), 2 * kJobFrames);
        QCOMPARE(panel.value("path").toString(), m_outputs.first().first());
        QCOMPARE(panel.value("frameName").toString(),
                 QStringLiteral("beauty/") + QFileInfo(m_outputs.first().first()).fileName());
        QCOMPARE(panel.value("colorSpace").toString(), QStringLiteral("Detect"));
        snap("first-frame");

        // Play, then Space pauses.
        const QJsonObject play = m_probe->ask(query("widget", {{"name", "pausePlayButton"}}));
        QVERIFY2(play.value("visible").toBool(), qPrintable(compact(play)));
        QVERIFY(Input::click(play));
        panel = m_probe
                    ->waitFor(query("frameImages"),
                              [](const QJsonObject& answer) {
                                  const QJsonObject panel = answer.value("preview").toObject();
                                  return panel.value("playing").toBool() &&
                                         panel.value("current").toInt() >= 3;
                              })
                    .value("preview")
                    .toObject();
        QVERIFY2(panel.value("current").toInt() >= 3, qPrintable(compact(panel)));
        snap("playing");
        QVERIFY(Input::key("space"));
        panel =
            m_probe
                ->waitFor(query("frameImages"),
                          [](const QJsonObject& answer) {
                              return !answer.value("preview").toObject().value("playing").toBool();
                          })
                .value("preview")
                .toObject();
        QVERIFY2(!panel.value("playing").toBool(), qPrintable(compact(panel)));
        const int paused = panel.value("current").toInt();
        QCOMPARE(preview().value("current").toInt(), paused);

        // The frame slider, once clicked, takes the keys: Space plays and pauses, Home goes to
        // the first frame, the arrow keys step one frame at a time.
        const QJsonObject slider = m_probe->ask(query("widget", {{"name", "frameSlider"}}));
        QVERIFY2(slider.value("enabled").toBool(), qPrintable(compact(slider)));
        QVERIFY(Input::click(slider));
        QVERIFY(m_probe
                    ->waitFor(query("focus"),
                              [](const QJsonObject& answer) {
                                  return answer.value("name").toString() == "frameSlider";
                              })
                    .value("name") == "frameSlider");
        const auto playing = [&](bool wanted) {
            return waitUntil([&] { return preview().value("playing").toBool() == wanted; });
        };
        QVERIFY(Input::key("space"));
        QVERIFY(playing(true));
        QVERIFY(Input::key("space"));
        QVERIFY(playing(false));
        const auto current = [&] {
            return preview().value("current").toInt();
        };
        const auto stepsTo = [&](const QString& key, int frame) {
            Input::key(key);
            return waitUntil([&] { return current() == frame; });
        };
        QVERIFY(stepsTo("Home", 0));
        for (const auto& [key, frame] :
             {std::pair{"Right", 1}, {"Right", 2}, {"Right", 3}, {"Left", 2}})
            QVERIFY2(stepsTo(key, frame), qPrintable(QStringLiteral("%1 to frame %2: %3")
                                                         .arg(key)
                                                         .arg(frame)
                                                         .arg(compact(preview()))));
        panel = preview();
        QCOMPARE(panel.value("path").toString(), m_outputs.at(2).first());
        QCOMPARE(panel.value("frameName").toString(),
                 QStringLiteral("beauty/") + QFileInfo(m_outputs.at(2).first()).fileName());
        QVERIFY(!panel.value("playing").toBool());
    }

    // "Detect" takes the EXR frame as linear and converts it; "sRGB" shows its values as they
    // are: the grey levels on screen change as the decoding vectors say.
    void colourSpaceChangesTheGrey()
    {
        QJsonObject panel = preview();
        const QString shown = panel.value("path").toString();
        QVERIFY2(shown.endsWith(".exr"), qPrintable(shown));
        const QList<Sample> samples = vectorSamples(framePixels(shown));
        QVERIFY2(samples.size() == int(std::size(kVectors)),
                 "the frame's gradient holds every vector's value");
        QString seen;
        QVERIFY2(waitUntil([&] {
                     return previewShows(
                         samples, [](const Sample& s) { return s.vector.converted; }, &seen);
                 }),
                 qPrintable(seen));
        qInfo("Detect: %s", qPrintable(seen));
        snap("detect");

        // The colour space from the combo box's list, with the keyboard: a click into the list
        // right after it opens is not taken as a choice.
        const QJsonObject combo = m_probe->ask(query("widget", {{"name", "colorSpaceCombo"}}));
        QVERIFY(Input::click(combo));
        const QJsonObject list = m_probe->waitFor(query("popup"), found);
        QStringList names;
        for (const QJsonValue& entry : list.value("entries").toArray())
            names << entry.toObject().value("text").toString();
        QVERIFY2(names.contains("sRGB") && names.contains("Detect"), qPrintable(names.join(',')));
        const int steps = names.indexOf("sRGB") - names.indexOf("Detect");
        for (int i = 0; i < qAbs(steps); ++i)
            QVERIFY(Input::key(steps > 0 ? "Down" : "Up"));
        QVERIFY(Input::key("Return"));
        QCOMPARE(m_probe
                     ->waitFor(query("frameImages"),
                               [](const QJsonObject& answer) {
                                   return answer.value("preview").toObject().value("colorSpace") ==
                                          "sRGB";
                               })
                     .value("preview")
                     .toObject()
                     .value("colorSpace")
                     .toString(),
                 QStringLiteral("sRGB"));
        QVERIFY2(waitUntil([&] {
                     return previewShows(
                         samples, [](const Sample& s) { return s.vector.asIs; }, &seen);
                 }),
                 qPrintable(seen));
        qInfo("sRGB: %s", qPrintable(seen));
        // The same frame, decoded again.
        QCOMPARE(preview().value("path").toString(), shown);
        snap("srgb");

        // A PNG frame is shown as Qt reads it, whatever the colour space: End on the frame
        // slider goes to the last frame, the PNG twin of the job's last frame.
        QVERIFY(Input::click(m_probe->ask(query("widget", {{"name", "frameSlider"}}))));
        QVERIFY(Input::key("End"));
        QVERIFY(
            waitUntil([&] { return preview().value("current").toInt() == 2 * kJobFrames - 1; }));
        const QString last = preview().value("path").toString();
        QCOMPARE(last, m_outputs.last().last());
        const QList<Sample> plain = vectorSamples(framePixels(last));
        QVERIFY(!plain.isEmpty());
        QVERIFY2(waitUntil([&] {
                     return previewShows(
                         plain, [](const Sample& s) { return s.vector.converted; }, &seen);
                 }),
                 qPrintable(seen));
        qInfo("sRGB, PNG frame: %s", qPrintable(seen));
        QCOMPARE(preview().value("colorSpace").toString(), QStringLiteral("sRGB"));
        snap("png-in-srgb");
    }

    // "Cache All" walks every frame; closing the preview in the middle of it leaves the program
    // up and answering, and the preview comes back when opened again.
    void cacheAllThenCloseWhileCaching()
    {
        const QJsonObject cacheAll = m_probe->ask(query("widget", {{"name", "cacheAllButton"}}));
        QVERIFY2(cacheAll.value("enabled").toBool(), qPrintable(compact(cacheAll)));
        const QJsonObject close = m_probe->ask(
            query("widget", {{"in", "previewDock"}, {"name", "qt_dockwidget_closebutton"}}));
        QVERIFY2(close.value("visible").toBool(), qPrintable(compact(close)));
        QVERIFY(Input::click(cacheAll));
        const QJsonObject caching =
            m_probe
                ->waitFor(query("frameImages"),
                          [](const QJsonObject& answer) {
                              return answer.value("preview").toObject().value("caching").toBool();
                          })
                .value("preview")
                .toObject();
        QVERIFY2(caching.value("caching").toBool(), qPrintable(compact(caching)));
        QCOMPARE(caching.value("cacheAllText").toString(), QStringLiteral("Abort..."));
        snap("caching");
        QVERIFY(Input::click(close));
        QVERIFY(waitForDock("previewDock", false));
        QVERIFY(waitUntil([&] { return !preview().value("found").toBool(); }));
        QCOMPARE(m_program.state(), QProcess::Running);
        QVERIFY(m_probe->ask(query("window")).value("visible").toBool());

        // Still the farm's frames: the preview opens again on the job's first frame.
        QVERIFY(QStringList({"complete", "warning"})
                    .contains(m_farm.job(m_jobId).value("status").toString()));
        QVERIFY(pickPanel("Preview"));
        QVERIFY(showTab("Preview"));
        QVERIFY(waitForDock("previewDock", true));
        const QJsonObject again = m_probe
                                      ->waitFor(query("frameImages"),
                                                [](const QJsonObject& answer) {
                                                    const QJsonObject panel =
                                                        answer.value("preview").toObject();
                                                    return panel.value("visible").toBool() &&
                                                           panel.value("frames").toInt() > 0;
                                                })
                                      .value("preview")
                                      .toObject();
        QCOMPARE(again.value("frames").toInt(), 2 * kJobFrames);
        QCOMPARE(again.value("path").toString(), m_outputs.first().first());
        QVERIFY(!again.value("caching").toBool());
    }
};

QTEST_MAIN(TestAcceptanceFrames)
#include "tst_acceptance_frames.moc"
