// kestrove-sign: the maker's side of the updater's signatures, for scripts/release-tarball.
//
//   kestrove-sign new-key SECRET_KEY_FILE
//       makes a key pair, writes the secret key (hex, one line, mode 0600; never over an
//       existing file) and prints the public key in hex: the value of -DKESTROVE_RELEASE_KEY.
//   kestrove-sign public-key SECRET_KEY_FILE
//       prints the public key of a secret key in hex.
//   kestrove-sign sign SECRET_KEY_FILE VERSION FILE
//       writes FILE.sig: the 64-byte signature of FILE released as VERSION, the form the
//       updater checks.
//
// The secret key lives wherever the maker keeps it, never in the repository.

#include "platform/crypto/Signatures.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cctype>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: kestrove-sign new-key SECRET_KEY_FILE\n"
               "       kestrove-sign public-key SECRET_KEY_FILE\n"
               "       kestrove-sign sign SECRET_KEY_FILE VERSION FILE\n",
               stderr);
    return 2;
}

int failure(const QString& text)
{
    std::fprintf(stderr, "kestrove-sign: %s\n", qPrintable(text));
    return 1;
}

QByteArray readSecretKey(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024) return {};
    const QByteArray text = file.readAll().trimmed();
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    const QByteArray key = QByteArray::fromHex(text);
    return key.size() == 64 ? key : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QStringLiteral("new-key")) {
        const kestrove::platform::SigningKeys keys = kestrove::platform::makeSigningKeys();
        if (keys.secretKey.isEmpty()) return failure(QStringLiteral("no key could be made"));
        QFile file(args[1]);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            return failure(args[1] + QStringLiteral(": ") + file.errorString());
        if (file.write(keys.secretKey.toHex() + '\n') < 0 || !file.flush()) return failure(file.errorString());
        std::printf("%s\n", keys.publicKey.toHex().constData());
        return 0;
    }
    if (args.size() == 2 && args[0] == QStringLiteral("public-key")) {
        const QByteArray key = readSecretKey(args[1]);
        if (key.isEmpty()) return failure(args[1] + QStringLiteral(": not a secret key (128 hex digits)"));
        std::printf("%s\n", kestrove::platform::publicKeyOf(key).toHex().constData());
        return 0;
    }
    if (args.size() == 4 && args[0] == QStringLiteral("sign")) {
        const QByteArray key = readSecretKey(args[1]);
        if (key.isEmpty()) return failure(args[1] + QStringLiteral(": not a secret key (128 hex digits)"));
        static const QRegularExpression plain(QStringLiteral("^\\d+(\\.\\d+)*$"));
        if (!plain.match(args[2]).hasMatch()) return failure(args[2] + QStringLiteral(": not a plain dotted version"));
        QFile file(args[3]);
        if (!file.open(QIODevice::ReadOnly)) return failure(args[3] + QStringLiteral(": ") + file.errorString());
        const QByteArray signature = kestrove::platform::signRelease(file.readAll(), args[2], key);
        if (signature.isEmpty()) return failure(QStringLiteral("the file could not be signed"));
        QFile out(args[3] + QStringLiteral(".sig"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(signature) != signature.size() ||
            !out.flush())
            return failure(out.fileName() + QStringLiteral(": ") + out.errorString());
        return 0;
    }
    return usage();
}
