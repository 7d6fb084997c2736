#include "crypto/modEncrypt.h"

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <array>
#include <optional>

namespace modEncrypt {
namespace {

constexpr int kShortKeyBytes = 10;
constexpr int kLongKeyBytes = 16;

// The running state of one call: key bytes fed with every plain byte, key words rebuilt
// from them for every character, and the sum and carry that run on through the text.
class Pc1 {
public:
    // The key holds 10 or 16 bytes.
    explicit Pc1(const QByteArray &paddedKey) : m_keySize(size_t(paddedKey.size()))
    {
        std::copy(paddedKey.begin(), paddedKey.end(), m_key.begin());
    }

    // The two bytes that mask the next character.
    quint8 nextMask()
    {
        m_words[0] = quint16(m_key[0] << 8 | m_key[1]);
        quint16 mix = mixStep();
        for (size_t m = 1; m < m_keySize / 2; ++m) {
            m_words[m] = m_words[m - 1] ^ quint16(m_key[2 * m] << 8 | m_key[2 * m + 1]);
            mix ^= mixStep();
        }
        m_index = 0;
        return quint8((mix >> 8) ^ (mix & 0xFF));
    }

    void feed(quint8 plain)
    {
        for (size_t x = 0; x < m_keySize; ++x)
            m_key[x] ^= plain;
    }

private:
    quint16 mixStep()
    {
        const quint16 word = m_words[m_index];
        const auto product = quint16(quint16(m_sum + m_index) * 0x4E35U);
        const auto carry = quint16(word * 0x015AU);
        m_sum = quint16(product + carry + m_carry);
        m_words[m_index] = quint16(word * 0x4E35U + 1);
        m_carry = carry;
        return m_words[m_index++] ^ m_sum;
    }

    std::array<quint8, kLongKeyBytes> m_key{};
    std::array<quint16, kLongKeyBytes / 2> m_words{};
    size_t m_keySize;
    quint16 m_sum = 0;
    quint16 m_carry = 0;
    int m_index = 0;
};

// The key padded with blanks to 10 or 16 bytes; nothing (after the box) when it is too long.
std::optional<QByteArray> paddedKey(const QString &key)
{
    if (key.size() > kLongKeyBytes) {
        platform::showMessageBox(QStringLiteral("Das Passwort darf maximal nur 16 Zeichen lang sein."),
                                 platform::kAppTitle, platform::BoxIcon::Error, platform::BoxButtons::Ok);
        return std::nullopt;
    }
    const int size = key.size() > kShortKeyBytes ? kLongKeyBytes : kShortKeyBytes;
    return platform::toWindows1252(key).leftJustified(size, ' ', true);
}

} // namespace

QString PasswordKey()
{
    return platform::GetSetting(platform::kAppName, platform::kSection, kKeySetting, kDefaultKey);
}

QString Encrypt(const QString &text, const QString &key)
{
    const std::optional<QByteArray> padded = paddedKey(key);
    if (!padded)
        return {};
    Pc1 cipher(*padded);
    QByteArray letters;
    letters.reserve(2 * text.size());
    for (const char byte : platform::toWindows1252(text)) {
        const auto plain = quint8(byte);
        const quint8 mask = cipher.nextMask();
        cipher.feed(plain);
        const quint8 encrypted = plain ^ mask;
        letters.append(char('a' + (encrypted >> 4)));
        letters.append(char('a' + (encrypted & 0x0F)));
    }
    return QString::fromLatin1(letters);
}

QString Decrypt(const QString &stored, const QString &key)
{
    const std::optional<QByteArray> padded = paddedKey(key);
    if (!padded)
        return {};
    Pc1 cipher(*padded);
    QByteArray bytes;
    bytes.reserve(stored.size() / 2);
    // Letters outside "a"-"p" give a meaningless byte, as an unchecked stored value may.
    for (qsizetype i = 0; i + 1 < stored.size(); i += 2) {
        const auto encrypted = quint8((stored[i].unicode() - 'a') * 16 + (stored[i + 1].unicode() - 'a'));
        const quint8 plain = encrypted ^ cipher.nextMask();
        cipher.feed(plain);
        bytes.append(char(plain));
    }
    return platform::fromWindows1252(bytes);
}

} // namespace modEncrypt
