#pragma once

// A private world for recipe runs (the user's files, Downloads and the temporary folder inside
// one temporary folder) and step tools that record what they are asked and place a small
// result as an engine would.

#include "recipes/RecipeSteps.h"
#include "support/JobFolders.h"
#include "support/Recipes.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace kestrove::recipes_test {

using testing::entries;
using testing::readFile;
using testing::recipe;
using testing::step;
using testing::writeFile;

// The job folders (support/JobFolders.h) under the names the recipe tests use.
struct RecipeWorld : testing::JobFolders {
    QString file(const QString& name, const QByteArray& data = "user's file") { return userFile(name, data); }
    QString received(const QString& name) { return inboxFile(name); }
    // What is left in the temporary folder besides the inbox.
    QStringList temporaries() const
    {
        QStringList left = entries(ctx.temporaryFolder);
        left.removeAll(QStringLiteral("kestrove-inbox"));
        return left;
    }
};

// Step tools whose every entry records "name(argument) file" and places the file's bytes plus
// its name with the suffix " name" (and the extension of a conversion), or throws for a file
// whose name starts with "bad". `nothingFor` names tools that have nothing to do.
class FakeSteps {
public:
    FakeSteps()
    {
        auto one = [this](const char* name) {
            return [this, name](const JobContext& ctx, const QString& file, auto... argument) {
                QString call = QString::fromUtf8(name);
                ((call += u'(' + text(argument) + u')'), ...);
                return record(ctx, call, file, QString());
            };
        };
        Engines& e = tools.engines;
        e = unavailableEngines();
        e.convertImage = [this](const JobContext& ctx, const QString& file, ImageFormat format) {
            return record(ctx, "convertImage(" + caseName(format) + ')', file, extension(format));
        };
        e.convertAudio = [this](const JobContext& ctx, const QString& file, AudioFormat format) {
            return record(ctx, "convertAudio(" + caseName(format) + ')', file, extension(format));
        };
        e.makeGIF = [this](const JobContext& ctx, const QString& file) {
            return record(ctx, "makeGIF", file, QStringLiteral("gif"));
        };
        e.pagesToImages = [this](const JobContext& ctx, const QString& file) {
            return record(ctx, "pagesToImages", file, QString(), true);
        };
        e.compressImage = one("compressImage");
        e.removeBackground = one("removeBackground");
        e.makeSearchable = one("makeSearchable");
        e.compressPDF = one("compressPDF");
        e.numberPages = one("numberPages");
        e.compressVideo = one("compressVideo");
        e.removeSound = one("removeSound");
        e.changeSpeed = one("changeSpeed");
        e.compressAudio = one("compressAudio");
        tools.shrinkToLongestSide = one("shrinkToLongestSide");
        tools.stripDetails = one("stripDetails");
        tools.fitVideo = one("fitVideo");
    }

    StepTools tools;
    QStringList nothingFor;
    // Progress each call reports before it places its result, when set.
    QString progress;

    QStringList calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    QStringList outputFolders() const
    {
        std::lock_guard lock(mutex_);
        return outputFolders_;
    }

private:
    template <typename T>
    static QString text(T value)
    {
        if constexpr (std::is_integral_v<T>) return QString::number(value);
        else return caseName(value);
    }

    QString record(const JobContext& ctx, const QString& call, const QString& file, QString ext, bool folder = false)
    {
        {
            std::lock_guard lock(mutex_);
            calls_ << call + u' ' + QFileInfo(file).fileName();
            outputFolders_ << ctx.outputFolder.value_or(QStringLiteral("(none)"));
        }
        const QString name = call.section(u'(', 0, 0);
        if (nothingFor.contains(name)) throw ToolError::nothingToDo(NothingToDo::alreadySmall);
        if (QFileInfo(file).fileName().startsWith(QStringLiteral("bad"))) throw ToolError("Broken: " + name);
        if (!progress.isEmpty() && ctx.progress) ctx.progress(progress);
        if (ext.isEmpty() && !folder) ext = splitFileName(QFileInfo(file).fileName()).extension;
        const QString temp = tempURL(ctx, ext);
        if (folder) {
            QDir().mkpath(temp);
            writeFile(temp + QStringLiteral("/Page 1.jpg"), "page one");
            writeFile(temp + QStringLiteral("/Page 2.jpg"), "page two!");
        } else {
            writeFile(temp, readFile(file) + '+' + name.toUtf8());
        }
        return placeResult(ctx, temp, file, u' ' + name);
    }

    mutable std::mutex mutex_;
    QStringList calls_;
    QStringList outputFolders_;
};

} // namespace kestrove::recipes_test
