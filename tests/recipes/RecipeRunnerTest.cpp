/*
 * Drives runRecipe from end to end through two fixtures. RecipeRun uses fake step tools that
 * append their own name to a file's bytes, so the content of a result spells out which steps ran
 * and in what order. RealRecipes runs the default engines on pictures, a PDF and a clip that the
 * tests make themselves. Both hand over the tools, a job context, a recipe and a file, then look
 * at the result's path and content and at what is left in the temporary folder. Tests change the
 * tools or the context before a run, because both are read when run() is called.
 */
#include "RecipeFixtures.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/images/Images.h"
#include "recipes/RecipeRunner.h"
#include "support/English.h"
#include "support/Failures.h"
#include "support/MediaClips.h"
#include "support/Umask.h"
#include "tools/JobRunner.h"
#include "tools/PictureFixtures.h"

#include <QPainter>
#include <QPdfWriter>
#include <QtConcurrent>

#include <cmath>
#include <latch>

using namespace kestrove;
using namespace kestrove::recipes_test;
using kestrove::fixtures::name;
using kestrove::fixtures::texture;
using kestrove::testing::failureOf;
using SK = RecipeStep::Kind;

namespace {

// An unreadable picture gives the invalid QSize(), so a comparison with an expected size fails
// instead of an empty optional being dereferenced.
QSize sizeOf(const QString& path)
{
    const auto info = platform::readPictureInfo(path);
    return info ? QSize(info->width, info->height) : QSize();
}

// Runs of the recipe runner over fake steps, with an English interface.
class RecipeRun : public kestrove::testing::EnglishInterface {
protected:
    // Reads fake.tools and world.ctx at the moment of the call, so a test can replace a tool, the
    // saving folder or the progress callback between two runs.
    QString run(const Recipe& r, const QString& file) { return runRecipe(fake.tools, world.ctx, r, file); }
    // Two picture steps next to each other, so the recipe also serves as a row for the row runner.
    // Its name is a built-in one that gets translated: under the Turkish interface the results are
    // called "Web için".
    Recipe webRecipe() const
    {
        return recipe("For the web", "image", {step(SK::resize, "1600"), step(SK::convertImage, "jpg")});
    }

    RecipeWorld world;
    // The tools' lambdas hold a pointer to this object, so it has to stay in place for as long as
    // they can be called.
    FakeSteps fake;
};

} // namespace

TEST_F(RecipeRun, StepsChainInTheWorkFolderAndTheResultIsNamedAfterTheDroppedFile)
{
    // The bytes needn't be a real picture, as the fake tools only read them and append to them.
    const QString photo = world.file("Photo.png", "pixels");
    const QString result = run(webRecipe(), photo);

    EXPECT_EQ(result, world.files + "/Photo For the web.jpg");
    EXPECT_EQ(readFile(result), "pixels+shrinkToLongestSide+convertImage");
    // Each step works on the one before it, inside one work folder of the temporary folder;
    // the suffixes the tools add there don't reach the result's name.
    EXPECT_EQ(fake.calls(),
              (QStringList{"shrinkToLongestSide(1600) Photo.png", "convertImage(jpg) Photo shrinkToLongestSide.png"}));
    // The fake notes "(none)" for a call without an output folder. Two such entries would be equal
    // as well, so the check on the parent folder is what proves that a work folder was really set.
    const QStringList folders = fake.outputFolders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], folders[1]);
    EXPECT_EQ(QFileInfo(folders[0]).absolutePath(), world.ctx.temporaryFolder);
    EXPECT_TRUE(world.temporaries().isEmpty()) << world.temporaries().join(", ").toStdString();
    EXPECT_EQ(readFile(photo), "pixels");

    // The first result is still there, so the second run takes the next free name and overwrites
    // nothing.
    EXPECT_EQ(run(webRecipe(), photo), world.files + "/Photo For the web 2.jpg");
}

// Picture steps in a row go to the row runner together; a lone one, and the steps of other
// kinds, run alone; a row the row runner declines runs step by step.
TEST_F(RecipeRun, PictureStepsInARowRunAsOne)
{
    QStringList rows;
    bool decline = false;
    // Stands in for the row runner. It notes the kinds and the file before it decides, so a
    // declined row shows up in `rows` too. An empty optional means declined; a path is the result
    // of the whole row.
    fake.tools.pictureSteps = [&](const JobContext& ctx, const QString& file,
                                  const QList<RecipeStep>& steps) -> std::optional<QString> {
        QStringList kinds;
        for (const RecipeStep& s : steps) kinds << storedText(s.kind);
        rows << kinds.join(u'+') + u' ' + QFileInfo(file).fileName();
        if (decline) return std::nullopt;
        const QString temp = tempURL(ctx, QStringLiteral("jpg"));
        writeFile(temp, readFile(file) + "+row");
        return placeResult(ctx, temp, file, QStringLiteral(" row"));
    };
    const QString photo = world.file("Photo.png", "pixels");
    // Splits into resize+details as a row, then cutOut, convertImage and compressImage one by one,
    // then details+convertImage as a row. The convertImage in the middle is a picture step, but
    // its neighbours are of other kinds, so it runs alone.
    const Recipe mixed =
        recipe("Mixed", "image",
               {step(SK::resize, "800"), step(SK::details), step(SK::cutOut), step(SK::convertImage, "png"),
                step(SK::compressImage, "Small"), step(SK::details), step(SK::convertImage, "jpg")});
    const QString result = run(mixed, photo);
    EXPECT_EQ(readFile(result), "pixels+row+removeBackground+convertImage+compressImage+row");
    EXPECT_EQ(rows, (QStringList{"resize+details Photo.png",
                                 "details+convertImage Photo row removeBackground convertImage compressImage.png"}));
    // The extensions follow the files through the chain: the row makes a jpg, removeBackground
    // keeps it, convertImage turns it into a png and compressImage keeps that.
    EXPECT_EQ(fake.calls(),
              (QStringList{"removeBackground Photo row.jpg", "convertImage(png) Photo row removeBackground.jpg",
                           "compressImage(small) Photo row removeBackground convertImage.png"}));

    // With the row declined, both steps reach the single tools. The one entry in `rows` shows that
    // the row is offered once and its remaining steps aren't offered again.
    decline = true;
    rows.clear();
    EXPECT_EQ(readFile(run(webRecipe(), photo)), "pixels+shrinkToLongestSide+convertImage");
    EXPECT_EQ(rows, (QStringList{"resize+convertImage Photo.png"}));
}

TEST_F(RecipeRun, TheRecipesNameGoesIntoTheFileNameOnlyWhenAskedAndWithoutSlashes)
{
    const QString photo = world.file("Photo.heic");
    Recipe plain = webRecipe();
    // Without the recipe's name the result is just the dropped file's name with the new extension,
    // and a second run still has to avoid the first result.
    plain.namesFile = false;
    EXPECT_EQ(run(plain, photo), world.files + "/Photo.jpg");
    EXPECT_EQ(run(plain, photo), world.files + "/Photo 2.jpg");

    Recipe mail = webRecipe();
    // A slash left in the name would be read as a folder separator, "Photo Web/Mail.jpg", so a
    // hyphen takes its place.
    mail.name = "Web/Mail";
    EXPECT_EQ(run(mail, photo), world.files + "/Photo Web-Mail.jpg");

    // The built-in names come out in the interface's language.
    setTurkishUI(true);
    EXPECT_EQ(run(webRecipe(), photo), world.files + "/Photo Web için.jpg");
}

TEST_F(RecipeRun, AStepWithNothingToDoIsPassedOverWhateverTheLanguage)
{
    const QString photo = world.file("Photo.png");
    fake.nothingFor << "shrinkToLongestSide";
    // The tool speaks English while the interface has switched to Turkish: the code decides.
    fake.tools.shrinkToLongestSide = [this](const JobContext&, const QString&, qint64) -> QString {
        setTurkishUI(true);
        throw ToolError(QStringLiteral("Already as small as it gets"), NothingToDo::alreadySmall);
    };
    // The skipped step hands its input on to the next one, so only convertImage leaves a mark in
    // the bytes. The file name is made after the switch of language and therefore comes out in
    // Turkish.
    const QString result = run(webRecipe(), photo);
    EXPECT_EQ(result, world.files + "/Photo Web için.jpg");
    EXPECT_EQ(readFile(result), "user's file+convertImage");
}

TEST_F(RecipeRun, TheSkipTextsAreTheToolsOwnInEitherLanguage)
{
    // Must stay in the order of skipTexts(), because the loop below pairs the two by index.
    const NothingToDo reasons[] = {NothingToDo::alreadySmall, NothingToDo::alreadyUnderSize,
                                   NothingToDo::alreadySearchable};
    const QStringList english{"Already as small as it gets", "It's already under that size",
                              "This PDF is already searchable"};
    EXPECT_EQ(skipTexts(), english);
    setTurkishUI(true);
    const QStringList turkish = skipTexts();
    for (int i = 0; i < 3; ++i) {
        // The error is built after the switch to Turkish, so its text is looked up in the language
        // in use at that moment.
        EXPECT_EQ(ToolError::nothingToDo(reasons[i]).text(), turkish[i]);
        EXPECT_NE(turkish[i], english[i]) << "no Turkish row for " << english[i].toStdString();
    }
}

TEST_F(RecipeRun, EveryWayOutLeavesNoWorkFolder)
{
    // A null `failure` accepts any error text, for the cases where only the fact of failing
    // matters. The files are created while this table is built, so they are all in place before
    // the first case runs.
    const struct {
        const char* what;
        Recipe recipe;
        QString file;
        const char* failure;
    } cases[] = {
        {"a step fails", recipe("Web", "image", {step(SK::convertImage), step(SK::details)}), world.file("bad.png"),
         "Broken: convertImage"},
        {"nothing needed changing", recipe("Small", "image", {step(SK::compressImage, "Small")}),
         world.file("tiny.jpg"), "Nothing needed changing"},
        {"the copy fails", webRecipe(), world.files + "/gone.png", nullptr},
        // A name longer than the file system takes: the final move fails.
        {"the move fails", recipe(QString(300, u'x'), "image", {step(SK::convertImage)}), world.file("long.png"),
         nullptr},
        {"no steps", recipe("Empty", "image", {}), world.file("empty.png"), "This recipe has no steps yet"},
    };
    // Touches only the second case, the one recipe here with a compressImage step. When its single
    // step is passed over, the whole run fails instead of delivering an unchanged copy.
    fake.nothingFor << "compressImage";
    for (const auto& c : cases) {
        // Taken anew for each case and compared after the run: a failing recipe may neither leave
        // a partial result beside the user's files nor remove one of them.
        const QStringList before = entries(world.files);
        const QString failure = failureOf([&] { run(c.recipe, c.file); });
        if (c.failure)
            EXPECT_EQ(failure, c.failure) << c.what;
        else
            EXPECT_NE(failure, "(no failure)") << c.what;
        EXPECT_TRUE(world.temporaries().isEmpty()) << c.what << ": " << world.temporaries().join(", ").toStdString();
        EXPECT_EQ(entries(world.files), before) << c.what;
    }
}

TEST_F(RecipeRun, TheWorkFolderIsPrivateWhateverTheUmask)
{
    // Under this umask a folder made with default permissions would be 0755, readable by everyone.
    // Finding 0700 shows that the runner restricts the folder itself.
    const kestrove::testing::UmaskForTest open(022);
    // Stays -1 if the tool is never reached, so the last check can't pass by accident.
    int mode = -1;
    // Looks at the folder from inside a step, since it is gone once the run ends. Returning the
    // input file counts as having changed nothing, which is why the run ends with "Nothing needed
    // changing".
    fake.tools.stripDetails = [&](const JobContext& ctx, const QString& file) {
        mode = kestrove::testing::permissionsOf(*ctx.outputFolder);
        return file;
    };
    EXPECT_EQ(failureOf([&] { run(recipe("Web", "image", {step(SK::details)}), world.file("a.png")); }),
              "Nothing needed changing");
    EXPECT_EQ(mode, 0700);
}

TEST_F(RecipeRun, PagesToPicturesAndGifEndTheRecipeUnlessTheyWerePassedOver)
{
    // The pictures step turns the PDF into a folder, which compressPDF can't take, so the recipe
    // ends there. The list of calls further down confirms that compressPDF isn't reached.
    const Recipe pdf = recipe("Scan", "pdf", {step(SK::pictures), step(SK::compressPDF)});
    const QString folder = run(pdf, world.file("report.v2.pdf"));
    // A folder's name has no extension, whatever dots are in it.
    EXPECT_EQ(folder, world.files + "/report.v2 Scan");
    EXPECT_EQ(entries(folder), (QStringList{"Page 1.jpg", "Page 2.jpg"}));

    const Recipe video = recipe("Clip", "video", {step(SK::gif), step(SK::mute)});
    EXPECT_EQ(run(video, world.file("holiday.mov")), world.files + "/holiday Clip.gif");
    EXPECT_EQ(fake.calls(), (QStringList{"pagesToImages report.v2.pdf", "makeGIF holiday.mov"}));

    // With the GIF step passed over the file is still a video, so the mute step runs after all and
    // the result keeps its mov extension.
    fake.nothingFor << "makeGIF";
    EXPECT_EQ(run(video, world.file("still.mov")), world.files + "/still Clip.mov");
    // Only the last call is compared, because the fake also records makeGIF before it reports that
    // there is nothing to do.
    EXPECT_EQ(fake.calls().last(), "removeSound still.mov");
}

TEST_F(RecipeRun, TheResultGoesToTheFirstFolderThatIsThere)
{
    const QString chosen = world.root.filePath("Chosen");
    const QString saving = world.root.filePath("Saving");
    const QString plainFile = world.root.filePath("plain-file");
    QDir().mkpath(chosen);
    QDir().mkpath(saving);
    writeFile(plainFile, "not a folder");
    const QString gone = world.root.filePath("Gone");
    const QString beside = world.files;
    const QString downloads = world.ctx.downloadsFolder;
    // The order is the recipe's own folder, then the general saving folder, then a fallback:
    // beside the dropped file, or Downloads for a received one. A path that is missing or is a
    // plain file is passed over like an unset one.
    const struct {
        std::optional<QString> recipeFolder;
        std::optional<QString> savingFolder;
        bool received;
        QString expected;
    } cases[] = {
        {chosen, saving, false, chosen},
        {chosen, std::nullopt, true, chosen},
        {gone, saving, false, saving},
        {plainFile, saving, false, saving},
        {gone, std::nullopt, false, beside},
        {std::nullopt, gone, false, beside},
        {std::nullopt, plainFile, false, beside},
        {gone, gone, true, downloads},
        {std::nullopt, std::nullopt, true, downloads},
        {std::nullopt, saving, true, saving},
    };
    int n = 0;
    for (const auto& c : cases) {
        Recipe r = webRecipe();
        r.folder = c.recipeFolder;
        world.ctx.savingFolder = c.savingFolder;
        // A new name for each case keeps the " 2" ending out of the expected names when several
        // cases save into the same folder.
        const QString name = QStringLiteral("in%1.png").arg(++n);
        const QString file = c.received ? world.received(name) : world.file(name);
        const QString result = run(r, file);
        EXPECT_EQ(QFileInfo(result).absolutePath(), c.expected) << n;
        EXPECT_EQ(QFileInfo(result).fileName(), QStringLiteral("in%1 For the web.jpg").arg(n));
    }
}

TEST_F(RecipeRun, ADropOfThreeFilesWithOneFailingCountsOnlyTheOthers)
{
    // The sizes 5, 7 and 3 differ so that the totals show which files were counted: 5 + 3 = 8
    // before, without the 7 bytes of the failing file.
    const QStringList files{world.file("a.png", "12345"), world.file("bad.png", "1234567"), world.file("c.png", "123")};
    const Recipe r = webRecipe();
    const JobResult result = runEach(files, [&](const QString& file) { return run(r, file); });
    EXPECT_EQ(result.outputs, (QStringList{world.files + "/a For the web.jpg", world.files + "/c For the web.jpg"}));
    EXPECT_EQ(result.failures, QStringList{"Broken: shrinkToLongestSide"});
    EXPECT_EQ(result.before, 5 + 3);
    // Each successful run appends 33 bytes, 20 for the resize and 13 for the conversion, so the
    // total after is 5 + 33 + 3 + 33 = 74.
    const qint64 grown = QByteArray("+shrinkToLongestSide+convertImage").size();
    EXPECT_EQ(result.after, 5 + grown + 3 + grown);
    EXPECT_TRUE(result.moves.isEmpty());
    EXPECT_FALSE(result.note);
}

TEST_F(RecipeRun, AFolderOfPicturesCountsTheFilesInside)
{
    const QString scan = world.file("scan.pdf", "0123456789");
    const JobResult result =
        runEach({scan}, [&](const QString& file) { return run(recipe("Pages", "pdf", {step(SK::pictures)}), file); });
    ASSERT_EQ(result.outputs, QStringList{world.files + "/scan Pages"});
    EXPECT_EQ(result.before, 10);
    // 8 + 9 = 17 bytes. The two pages differ in length, so counting one of them twice would show.
    EXPECT_EQ(result.after, QByteArray("page one").size() + QByteArray("page two!").size());
}

TEST_F(RecipeRun, ProgressSaysWhichStepIsRunningAndItsShare)
{
    QStringList seen;
    world.ctx.progress = [&](const QString& text) { seen << text; };
    // What the tool itself reports while it works. The runner puts its own step text in front of
    // it.
    fake.progress = format(localize("%d %%"), 40);
    run(webRecipe(), world.file("Photo.png"));
    // Each step is announced before its tool says anything, so a tool without progress of its own
    // still shows which step is running, as the Turkish run below does.
    EXPECT_EQ(seen, (QStringList{"Step 1 of 2", "Step 1 of 2, 40 %", "Step 2 of 2", "Step 2 of 2, 40 %"}));

    seen.clear();
    setTurkishUI(true);
    fake.progress.clear();
    run(webRecipe(), world.file("Photo.png"));
    EXPECT_EQ(seen, (QStringList{"Adım 1 / 2", "Adım 2 / 2"}));
}

TEST_F(RecipeRun, ARecipeAndASingleToolAtTheSameTimeKeepTheirOwnFolders)
{
    // Both are inside their tools at the same moment before either places anything.
    std::latch bothInside(2);
    // A second set of tools, so that the single tool's engine is replaced apart from the recipe's.
    // The job context is shared by both runs.
    FakeSteps single;
    fake.tools.shrinkToLongestSide = [&](const JobContext& ctx, const QString& file, qint64) {
        // Blocks until the other run is inside its tool as well, so both runs need a thread at the
        // same time.
        bothInside.arrive_and_wait();
        const QString temp = tempURL(ctx, "png");
        writeFile(temp, "recipe step");
        // The suffix is used inside the work folder only and must not turn up in the recipe's
        // final name.
        return placeResult(ctx, temp, file, " 1600x1200");
    };
    single.tools.engines[Action::Kind::convert] = [&](const JobContext& ctx, const QStringList& files, const Action&) {
        bothInside.arrive_and_wait();
        const QString temp = tempURL(ctx, "jpg");
        writeFile(temp, "single tool");
        return placeResult(ctx, temp, files.first(), QString());
    };
    const QString photo = world.file("Photo.png");
    const QString logo = world.file("Logo.png");
    QFuture<QString> recipeRun = QtConcurrent::run([&] { return run(webRecipe(), photo); });
    QFuture<QString> singleRun = QtConcurrent::run(
        [&] { return runOne(single.tools.engines, world.ctx, logo, Action::convert(ImageFormat::jpg)); });
    // result() waits for the run to finish, so by the time the folders are listed below both runs
    // are done.
    EXPECT_EQ(singleRun.result(), world.files + "/Logo.jpg");
    EXPECT_EQ(readFile(singleRun.result()), "single tool");
    EXPECT_EQ(recipeRun.result(), world.files + "/Photo For the web.jpg");
    EXPECT_EQ(readFile(recipeRun.result()), "recipe step+convertImage");
    EXPECT_EQ(entries(world.files), (QStringList{"Logo.jpg", "Logo.png", "Photo For the web.jpg", "Photo.png"}));
    EXPECT_TRUE(world.temporaries().isEmpty());
}

// ---- the real engines on files the tests make

namespace {

class RealRecipes : public kestrove::testing::EnglishInterface {
protected:
    // Runs once before the suite's tests and leaves the encoded bytes in heic_, from which photo()
    // writes a fresh copy for each test that asks for one.
    static void SetUpTestSuite()
    {
        // One camera photo for the suite: encoding a 12-megapixel HEIC takes a while.
        fixtures::PictureWorld maker;
        // Metadata may only be set on an image of one's own, hence the copy.
        vips::VImage photo = texture(4000, 3000).copy();
        photo.set("exif-ifd0-Make", "Kestrove Camera");
        photo.set("exif-ifd3-GPSLatitudeRef", "N");
        photo.jpegsave(name(maker.in("camera.jpg")).c_str());
        // The HEIC is written from the reopened JPEG, so it carries the EXIF data as read from a
        // file.
        const vips::VImage withExif = fixtures::opened(maker.in("camera.jpg"));
        // The lowest effort trades compression for speed; the tests don't depend on the file's
        // size.
        withExif.heifsave(name(maker.in("Photo.heic")).c_str(),
                          vips::VImage::option()->set("compression", "hevc")->set("effort", 0));
        heic_ = new QByteArray(readFile(maker.in("Photo.heic")));
    }
    static void TearDownTestSuite()
    {
        delete heic_;
        heic_ = nullptr;
    }
    // Needs heic_, so it may be called only between the suite's setup and teardown.
    QString photo()
    {
        const QString path = pictures.in("Photo.heic");
        writeFile(path, *heic_);
        return path;
    }
    QString run(const Recipe& r, const QString& file) { return runRecipe(tools, pictures.ctx, r, file); }

    fixtures::PictureWorld pictures;
    // Built anew for each test, so replacing an engine in one doesn't reach the others.
    StepTools tools = stepTools(defaultEngines());
    static inline QByteArray* heic_ = nullptr;
};

} // namespace

TEST_F(RealRecipes, TheBuiltInRecipeMakesAPhotoReadyForTheWeb)
{
    const QString heic = photo();
    // Checks the starting point first: without metadata in the source, finding none in the result
    // would prove nothing.
    ASSERT_EQ(platform::readPictureInfo(heic)->type, platform::PictureType::heic);
    ASSERT_TRUE(platform::decodePicture(heic)->hasMetadata());

    const QString result = run(defaultRecipe(), heic);
    EXPECT_EQ(result, pictures.in("Photo For the web.jpg"));
    EXPECT_EQ(platform::readPictureInfo(result)->type, platform::PictureType::jpeg);
    // The longest side goes from 4000 to 1600, a factor of 0.4, which takes 3000 to 1200.
    EXPECT_EQ(sizeOf(result), QSize(1600, 1200));
    EXPECT_FALSE(platform::decodePicture(result)->hasMetadata());
    EXPECT_TRUE(pictures.temporaries().isEmpty()) << pictures.temporaries().join(", ").toStdString();
    EXPECT_EQ(readFile(heic), *heic_);

    EXPECT_EQ(run(defaultRecipe(), heic), pictures.in("Photo For the web 2.jpg"));
}

namespace {

// Peak signal-to-noise ratio of `picture` against `reference` (same size, 8-bit), in dB.
double psnr(const vips::VImage& picture, const vips::VImage& reference)
{
    // Differences can be negative and their squares go far beyond 255, so the arithmetic is done
    // in floating point.
    const vips::VImage difference = picture.cast(VIPS_FORMAT_FLOAT) - reference.cast(VIPS_FORMAT_FLOAT);
    const double meanSquare = (difference * difference).avg();
    // The lower bound keeps identical pictures from dividing by zero; they come out at about 168
    // dB.
    return 10 * std::log10(255.0 * 255.0 / std::max(meanSquare, 1e-12));
}

} // namespace

// The steps pass the picture on without encoding it in between: the result is as close to a
// clean downscale as one JPEG encode at the last step's quality gets.
TEST_F(RealRecipes, TheWebRecipeEncodesThePhotoOnce)
{
    const QString camera = pictures.in("Camera.jpg");
    texture(4000, 3000).jpegsave(name(camera).c_str(), vips::VImage::option()->set("Q", 95));
    // 0.4 is 1600 / 4000, the same reduction the recipe makes, so the pictures match pixel for
    // pixel in size.
    const vips::VImage clean =
        fixtures::opened(camera).resize(0.4, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    const QString single = pictures.in("single.jpg");
    clean.jpegsave(name(single).c_str(), vips::VImage::option()->set("Q", 92));

    const QString result = run(defaultRecipe(), camera);
    // Stops the test here on a wrong size, because psnr() can only compare pictures of equal size.
    ASSERT_EQ(sizeOf(result), QSize(1600, 1200));
    const double once = psnr(fixtures::opened(single), clean);
    const double recipe = psnr(fixtures::opened(result), clean);
    // Another lossy encode along the way would lower the recipe's figure. The 0.1 dB leaves room
    // for small differences in how the picture was scaled.
    EXPECT_GT(recipe, once - 0.1) << "one encode: " << once << " dB, the recipe: " << recipe << " dB";
    EXPECT_FALSE(platform::decodePicture(result)->hasMetadata());
}

// Run as one, the steps still do what each does alone: the picture comes out upright at the
// size the resize asks for, in the last conversion's format, its details left behind; a row with
// only a conversion to do converts as that tool does, metadata kept.
TEST_F(RealRecipes, PictureStepsInARowDoWhatEachDoes)
{
    const QString turned = pictures.in("Turned.jpg");
    vips::VImage tagged = texture(3000, 2000).copy();
    // Orientation 6 means a quarter turn for display: stored as 3000 by 2000, the picture is 2000
    // by 3000 when upright.
    tagged.set("orientation", 6);
    tagged.set("exif-ifd0-Make", "Kestrove Camera");
    tagged.jpegsave(name(turned).c_str());
    ASSERT_TRUE(platform::decodePicture(turned)->hasMetadata());

    const QString small =
        run(recipe("Small", "image", {step(SK::resize, "1000"), step(SK::convertImage, "png")}), turned);
    EXPECT_EQ(platform::readPictureInfo(small)->type, platform::PictureType::png);
    // Measured on the upright picture: 3000 becomes 1000, and 2000 / 3 = 666.7 rounds to 667.
    // Ignoring the orientation would give 1000 by 667.
    EXPECT_EQ(sizeOf(small), QSize(667, 1000));
    EXPECT_FALSE(platform::decodePicture(small)->hasMetadata());

    // The longest side is 3000, already below 5000, so the resize has nothing to do and the
    // conversion is all that remains of the row.
    const QString same =
        run(recipe("Same", "image", {step(SK::resize, "5000"), step(SK::convertImage, "png")}), turned);
    EXPECT_EQ(platform::readPictureInfo(same)->type, platform::PictureType::png);
    EXPECT_EQ(sizeOf(same), QSize(2000, 3000));
    EXPECT_TRUE(platform::decodePicture(same)->hasMetadata());
    EXPECT_TRUE(pictures.temporaries().isEmpty()) << pictures.temporaries().join(", ").toStdString();
}

TEST_F(RealRecipes, ASmallPngSkipsTheResizeAndStillBecomesAJpeg)
{
    // 1200 is below the recipe's 1600, so the size has to stay as it is: a resize must not enlarge
    // a picture.
    texture(1200, 900, 4).pngsave(name(pictures.in("Logo.png")).c_str());
    const QString result = run(defaultRecipe(), pictures.in("Logo.png"));
    EXPECT_EQ(result, pictures.in("Logo For the web.jpg"));
    EXPECT_EQ(platform::readPictureInfo(result)->type, platform::PictureType::jpeg);
    EXPECT_EQ(sizeOf(result), QSize(1200, 900));
}

TEST_F(RealRecipes, APdfBecomesAFolderOfPagePicturesAndTheRecipeStopsThere)
{
    // The extra dot checks that only ".pdf" is dropped when the folder is named.
    const QString pdf = pictures.in("report.v2.pdf");
    {
        // The inner block matters: the painter is destroyed first, then the writer, and only then
        // is the PDF complete and ready for the recipe to read.
        QPdfWriter writer(pdf);
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawText(100, 100, "First page");
        writer.newPage();
        painter.drawText(100, 100, "Second page");
    }
    const Recipe r = recipe("Clean up a scan", "pdf", {step(SK::pictures), step(SK::compressPDF)});
    const JobResult result = runEach({pdf}, [&](const QString& file) { return run(r, file); });
    ASSERT_EQ(result.failures, QStringList{});
    const QString folder = pictures.in("report.v2 Clean up a scan");
    ASSERT_EQ(result.outputs, QStringList{folder});
    EXPECT_EQ(entries(folder), (QStringList{"Page 1.jpg", "Page 2.jpg"}));
    // The size of a folder result is the sum of the pages in it, not the size of the folder entry.
    EXPECT_EQ(result.after, QFileInfo(folder + "/Page 1.jpg").size() + QFileInfo(folder + "/Page 2.jpg").size());
    EXPECT_TRUE(pictures.temporaries().isEmpty());
}

TEST_F(RealRecipes, AVideoBecomesAGifAndTheSoundStepIsNotRun)
{
    // One second at 160 by 90 keeps the real GIF encoding short.
    const QString clip = kestrove::testing::makeClip(pictures.in("holiday.mp4"),
                                                     kestrove::testing::clipWith([](kestrove::testing::ClipSpec& c) {
                                                         c.seconds = 1;
                                                         c.width = 160;
                                                         c.height = 90;
                                                     }));
    bool muted = false;
    // Replaces the real engine with one that only raises a flag, so a mute step that ran by
    // mistake would be noticed even if the result looked right.
    tools.engines[Action::Kind::removeSound] = [&](const JobContext&, const QStringList& files, const Action&) {
        muted = true;
        return files.first();
    };
    const QString result = run(recipe("For chat", "video", {step(SK::gif), step(SK::mute)}), clip);
    EXPECT_EQ(result, pictures.in("holiday For chat.gif"));
    EXPECT_EQ(platform::readPictureInfo(result)->type, platform::PictureType::gif);
    EXPECT_FALSE(muted);
    EXPECT_TRUE(pictures.temporaries().isEmpty());
}
