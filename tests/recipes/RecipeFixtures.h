#pragma once

// A private world for recipe runs (the user's files, Downloads and the temporary folder inside
// one temporary folder) and step tools that record what they are asked and place a small
// result as an engine would.

#include "recipes/RecipeSteps.h"
#include "support/EngineFakes.h"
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
        // Each engine a step reaches, under the name of its family function.
        using K = Action::Kind;
        const std::pair<K, const char*> engines[] = {
            {K::convert, "convertImage"},
            {K::compressImage, "compressImage"},
            {K::removeBackground, "removeBackground"},
            {K::searchable, "makeSearchable"},
            {K::compressPDF, "compressPDF"},
            {K::pageNumbers, "numberPages"},
            {K::pagesToImages, "pagesToImages"},
            {K::compressVideo, "compressVideo"},
            {K::removeSound, "removeSound"},
            {K::speed, "changeSpeed"},
            {K::gif, "makeGIF"},
            {K::compressAudio, "compressAudio"},
            {K::convertAudio, "convertAudio"},
        };
        tools.engines = unavailableEngines();
        for (const auto& [kind, name] : engines) {
            tools.engines[kind] = [this, name](const JobContext& ctx, const QStringList& files, const Action& action) {
                const QString option = testing::optionName(action);
                const QString call = QString::fromUtf8(name) + (option.isEmpty() ? QString() : u'(' + option + u')');
                return record(ctx, call, files.first(), extensionOf(action), action.kind() == K::pagesToImages);
            };
        }
        auto one = [this](const char* name) {
            return [this, name](const JobContext& ctx, const QString& file, auto... argument) {
                QString call = QString::fromUtf8(name);
                ((call += u'(' + text(argument) + u')'), ...);
                return record(ctx, call, file, QString());
            };
        };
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
    // The extension of what a conversion makes; none for the others, which keep the file's.
    static QString extensionOf(const Action& action)
    {
        switch (action.kind()) {
        case Action::Kind::convert: return extension(action.imageFormat());
        case Action::Kind::convertAudio: return extension(action.audioFormat());
        case Action::Kind::gif: return QStringLiteral("gif");
        default: return {};
        }
    }

    template <typename T>
    static QString text(T value)
    {
        if constexpr (std::is_integral_v<T>)
            return QString::number(value);
        else
            return caseName(value);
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
