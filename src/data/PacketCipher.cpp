/*
 * Turns a DataTable into a sealed packet and back. To seal, the table is encoded and compressed
 * with raw DEFLATE. The compressed bytes are padded to whole 16-byte blocks and enciphered with
 * AES-256 in ECB mode. The key is derived once, from a fixed pass phrase, by the KeyDigest below.
 * Opening runs the same steps in reverse. It deciphers, checks the padding, inflates under a size
 * cap that grows with the packet's size, and estimates the decode cost before it decodes anything.
 * Every function reports failure through its return value and an optional error text, never by
 * throwing.
 */
#include "data/PacketCipher.h"

#include "base/AtomicFile.h"

#include "data/CborBudget.h"
#include "data/DataPacket.h"
#include "data/DataTable.h"
#include "data/OverlappedSink.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// A null error pointer drops the text, so callers that only need the verdict can pass nullptr.
void setCipherError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// ---------------------------------------------------------------------------------------------
// The digest's starting state: the first 2048 bits of the fractional part of pi in hexadecimal,
// most significant first (243f6a88 85a308d3 ..., the digits that also open Blowfish's P-array and
// S-boxes). Only the receivers' agreement on these bytes matters; the test suite recomputes them.

constexpr std::array<unsigned char, 256> PiFraction = {
    0x24, 0x3f, 0x6a, 0x88, 0x85, 0xa3, 0x08, 0xd3, 0x13, 0x19, 0x8a, 0x2e, 0x03, 0x70, 0x73, 0x44,
    0xa4, 0x09, 0x38, 0x22, 0x29, 0x9f, 0x31, 0xd0, 0x08, 0x2e, 0xfa, 0x98, 0xec, 0x4e, 0x6c, 0x89,
    0x45, 0x28, 0x21, 0xe6, 0x38, 0xd0, 0x13, 0x77, 0xbe, 0x54, 0x66, 0xcf, 0x34, 0xe9, 0x0c, 0x6c,
    0xc0, 0xac, 0x29, 0xb7, 0xc9, 0x7c, 0x50, 0xdd, 0x3f, 0x84, 0xd5, 0xb5, 0xb5, 0x47, 0x09, 0x17,
    0x92, 0x16, 0xd5, 0xd9, 0x89, 0x79, 0xfb, 0x1b, 0xd1, 0x31, 0x0b, 0xa6, 0x98, 0xdf, 0xb5, 0xac,
    0x2f, 0xfd, 0x72, 0xdb, 0xd0, 0x1a, 0xdf, 0xb7, 0xb8, 0xe1, 0xaf, 0xed, 0x6a, 0x26, 0x7e, 0x96,
    0xba, 0x7c, 0x90, 0x45, 0xf1, 0x2c, 0x7f, 0x99, 0x24, 0xa1, 0x99, 0x47, 0xb3, 0x91, 0x6c, 0xf7,
    0x08, 0x01, 0xf2, 0xe2, 0x85, 0x8e, 0xfc, 0x16, 0x63, 0x69, 0x20, 0xd8, 0x71, 0x57, 0x4e, 0x69,
    0xa4, 0x58, 0xfe, 0xa3, 0xf4, 0x93, 0x3d, 0x7e, 0x0d, 0x95, 0x74, 0x8f, 0x72, 0x8e, 0xb6, 0x58,
    0x71, 0x8b, 0xcd, 0x58, 0x82, 0x15, 0x4a, 0xee, 0x7b, 0x54, 0xa4, 0x1d, 0xc2, 0x5a, 0x59, 0xb5,
    0x9c, 0x30, 0xd5, 0x39, 0x2a, 0xf2, 0x60, 0x13, 0xc5, 0xd1, 0xb0, 0x23, 0x28, 0x60, 0x85, 0xf0,
    0xca, 0x41, 0x79, 0x18, 0xb8, 0xdb, 0x38, 0xef, 0x8e, 0x79, 0xdc, 0xb0, 0x60, 0x3a, 0x18, 0x0e,
    0x6c, 0x9e, 0x0e, 0x8b, 0xb0, 0x1e, 0x8a, 0x3e, 0xd7, 0x15, 0x77, 0xc1, 0xbd, 0x31, 0x4b, 0x27,
    0x78, 0xaf, 0x2f, 0xda, 0x55, 0x60, 0x5c, 0x60, 0xe6, 0x55, 0x25, 0xf3, 0xaa, 0x55, 0xab, 0x94,
    0x57, 0x48, 0x98, 0x62, 0x63, 0xe8, 0x14, 0x40, 0x55, 0xca, 0x39, 0x6a, 0x2a, 0xab, 0x10, 0xb6,
    0xb4, 0xcc, 0x5c, 0x34, 0x11, 0x41, 0xe8, 0xce, 0xa1, 0x54, 0x86, 0xaf, 0x7c, 0x72, 0xe9, 0x93
};

// ---------------------------------------------------------------------------------------------
// Key generation digest. All arithmetic is on 32-bit unsigned words with wrap-around; words are
// little-endian in the byte arrays.

using Word = std::uint32_t;

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
Word loadWord(const unsigned char *p)
{
    return Word(p[0]) | (Word(p[1]) << 8) | (Word(p[2]) << 16) | (Word(p[3]) << 24);
}

// The inverse of loadWord; each cast keeps only the low 8 bits of the shifted word.
void storeWord(unsigned char *p, Word w)
{
    p[0] = static_cast<unsigned char>(w);
    p[1] = static_cast<unsigned char>(w >> 8);
    p[2] = static_cast<unsigned char>(w >> 16);
    p[3] = static_cast<unsigned char>(w >> 24);
}

// Stirs four words in place with eight add, add, shift-and-xor steps, all wrapping at 2^32. It
// folds input into KeyDigest's key and is also the round function of encipherBlock, so any change
// here changes every derived key.
void mix(Word &a, Word &b, Word &c, Word &d)
{
    a += d; d += a; a ^= a >> 7;
    b += a; a += b; b ^= b << 13;
    c += b; b += c; c ^= c >> 17;
    d += c; c += d; d ^= d << 9;
    a += d; d += a; a ^= a >> 3;
    b += a; a += b; b ^= b << 7;
    c += b; b += c; c ^= d >> 15; // d, not c: the receivers derive their key this way
    d += c; c += d; d ^= d << 11;
}

// Absorbs bytes into two states at once. Each byte is XORed into the 256-byte digest at a rotating
// position, and into the first half of the 16-byte key, which is mixed after every 8 bytes.
// finish() derives subkeys from the key, enciphers the digest with them and returns its leading
// bytes.
class KeyDigest
{
public:
    // The digest starts as a copy of the 256 bytes of piDigest; each of the key's four words
    // starts as 0x55555555.
    KeyDigest()
    {
        const QByteArray &pi = PacketCipher::piDigest();
        std::memcpy(m_digest.data(), pi.constData(), m_digest.size());
        for (int i = 0; i < 4; ++i)
            storeWord(m_key.data() + 4 * i, 0x55555555u);
    }

    void feed(unsigned char x)
    {
        // The digest position wraps at 256, so input longer than 256 bytes is XORed over the
        // positions of earlier bytes.
        m_digest[m_digestIndex] ^= x;
        m_digestIndex = (m_digestIndex + 1) % int(m_digest.size());
        // Only key bytes 0 to 7 take input directly, because m_keyIndex resets at 8. Bytes 8 to 15
        // change only through the mix below.
        m_key[m_keyIndex] ^= x;
        if (++m_keyIndex == 8) {
            // The words are read in reverse (a from word 3, d from word 0), mixed four times and
            // written back in forward order; the reversal is part of the derived key.
            Word a = k(3), b = k(2), c = k(1), d = k(0);
            for (int i = 0; i < 4; ++i)
                mix(a, b, c, d);
            setK(0, a);
            setK(1, b);
            setK(2, c);
            setK(3, d);
            m_keyIndex = 0;
        }
    }

    void feed(const QByteArray &bytes)
    {
        // Each char goes through unsigned char, so bytes above 0x7f feed as 128 to 255, not as
        // negative values.
        for (char ch : bytes)
            feed(static_cast<unsigned char>(ch));
    }

    QByteArray finish(int length)
    {
        static const unsigned char tail[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        // The tail is a 1 followed by zeros, up to the next multiple of 8. When m_keyIndex is
        // already 0, count is 8, so one more mix always runs. For a 32-byte pass phrase, eight
        // tail bytes are fed: key and digest byte 32 are XORed with 1, and the key is mixed once
        // more.
        const int count = 8 - m_keyIndex;
        for (int i = 0; i < count; ++i)
            feed(tail[i]);

        std::array<Word, 32> subkeys{};
        static const Word salts[4] = {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0xCCCCCCCCu};
        // Each of the four salts is interleaved with the four key words and stirred for 8 rounds;
        // the resulting words A to H become subkeys 8i to 8i+7.
        for (int i = 0; i < 4; ++i) {
            const Word s = salts[i];
            Word A = k(0), B = s, C = k(1), D = s, E = k(2), F = s, G = k(3), H = s;
            for (int round = 0; round < 8; ++round) {
                A ^= B << 11; D += A; B += C;
                B ^= C >> 2;  E += B; C += D;
                C ^= D << 8;  F += C; D += E;
                D ^= E >> 16; G += D; E += F;
                E ^= F << 10; H += E; F += G;
                F ^= G >> 4;  A += F; G += H;
                G ^= H << 8;  B += G; H += A;
                H ^= A >> 9;  C += H; A += B;
            }
            const Word words[8] = {A, B, C, D, E, F, G, H};
            for (int w = 0; w < 8; ++w)
                subkeys[8 * i + w] = words[w];
        }

        // The 256-byte digest is enciphered in place as 16 blocks of 16 bytes.
        for (std::size_t offset = 0; offset < m_digest.size(); offset += 16)
            encipherBlock(m_digest.data() + offset, subkeys);

        // generateKey clamps length to 0..256, so the returned prefix never runs past the digest.
        return QByteArray(reinterpret_cast<const char *>(m_digest.data()), length);
    }

private:
    // An 8-round Feistel pass over two 64-bit halves: bytes 0 to 7 start as the right half and
    // bytes 8 to 15 as the left. Round r mixes the right half with subkeys 2r and 2r+1, mixes
    // again with the words rotated, and XORs the result into the left half before the halves swap.
    static void encipherBlock(unsigned char *block, const std::array<Word, 32> &subkeys)
    {
        Word r0 = loadWord(block), r1 = loadWord(block + 4);
        Word l0 = loadWord(block + 8), l1 = loadWord(block + 12);
        for (int r = 0; r < 8; ++r) {
            Word a = r0, b = subkeys[2 * r], c = r1, d = subkeys[2 * r + 1];
            mix(a, b, c, d);
            Word a2 = c, b2 = d, c2 = a, d2 = b;
            mix(a2, b2, c2, d2);
            const Word t0 = l0 ^ a2 ^ b2;
            const Word t1 = l1 ^ c2 ^ d2;
            l0 = r0;
            l1 = r1;
            r0 = t0;
            r1 = t1;
        }
        // The halves are stored swapped: the final left half goes to bytes 0 to 7.
        storeWord(block, l0);
        storeWord(block + 4, l1);
        storeWord(block + 8, r0);
        storeWord(block + 12, r1);
    }

    // Word i of the key is bytes 4i to 4i+3, little-endian.
    Word k(int i) const { return loadWord(m_key.data() + 4 * i); }
    void setK(int i, Word w) { storeWord(m_key.data() + 4 * i, w); }

    std::array<unsigned char, 256> m_digest{};
    int m_digestIndex = 0;
    std::array<unsigned char, 16> m_key{};
    // Counts the bytes fed since the last mix, 0 to 7.
    int m_keyIndex = 0;
};

// ---------------------------------------------------------------------------------------------
// OpenSSL helpers.

QString openSslError(const char *what)
{
    // Takes the earliest queued error and clears the rest of the queue, so a leftover entry cannot
    // be attached to a later failure. A code of 0 means nothing was queued, and the text then
    // carries no detail.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("%1 failed").arg(QLatin1String(what));
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QStringLiteral("%1 failed: %2").arg(QLatin1String(what), QString::fromLatin1(text));
}

// Lets a unique_ptr free the context on every early return of runAesEcb.
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Padding is turned off, so the output is exactly as long as the input; both length checks run
// before any OpenSSL call.
bool runAesEcb(bool encrypt, const QByteArray &key, const QByteArray &data, QByteArray *out,
               QString *error)
{
    if (key.size() != PacketCipher::KeyLength) {
        setCipherError(error, QStringLiteral("AES-256 needs a 32-byte key, got %1 bytes").arg(key.size()));
        return false;
    }
    if (data.size() % PacketCipher::BlockSize != 0) {
        setCipherError(error, QStringLiteral("AES-ECB input of %1 bytes is not a multiple of 16")
                            .arg(data.size()));
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        setCipherError(error, openSslError("EVP_CIPHER_CTX_new"));
        return false;
    }
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, keyBytes, nullptr, encrypt ? 1 : 0)
            != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        setCipherError(error, openSslError("AES initialisation"));
        return false;
    }
    // One block of headroom, because EVP_CipherUpdate may write up to a block beyond its input
    // length; the result is truncated to what was written.
    QByteArray result(data.size() + PacketCipher::BlockSize, Qt::Uninitialized);
    auto *dst = reinterpret_cast<unsigned char *>(result.data());
    int written = 0;
    // EVP lengths are int; feed the input in slices so that any QByteArray size works.
    constexpr qsizetype Slice = qsizetype(1) << 28;
    // Each slice is 2^28 bytes, a multiple of 16. ECB enciphers every block on its own, so cutting
    // the input at these points gives the same output as one call.
    for (qsizetype offset = 0; offset < data.size(); offset += Slice) {
        const int len = int(std::min(Slice, data.size() - offset));
        int outLen = 0;
        if (EVP_CipherUpdate(ctx.get(), dst + written, &outLen,
                             reinterpret_cast<const unsigned char *>(data.constData() + offset), len)
            != 1) {
            setCipherError(error, openSslError("AES"));
            return false;
        }
        written += outLen;
    }
    int finalLen = 0;
    // With padding off this writes nothing, and it fails only if a partial block is left over,
    // which the length check already rules out.
    if (EVP_CipherFinal_ex(ctx.get(), dst + written, &finalLen) != 1) {
        setCipherError(error, openSslError("AES"));
        return false;
    }
    written += finalLen;
    result.truncate(written);
    *out = result;
    return true;
}

} // namespace

// -------------------------------------------------------------------------------------------------

QByteArray PacketCipher::passPhrase()
{
    // The fixed pass phrase that packetKey gives to generateKey. Changing it changes the key of
    // every packet, so every sealer and opener must use the same bytes.
    return QByteArray::fromHex("5a1d0c7f93b24e8a06d1f5c3b7e9a2046f8c1d3e5b7a9c0e2f4d6b8a1c3e5f70");
}

const QByteArray &PacketCipher::piDigest()
{
    // fromRawData wraps the static array without copying; the array lives for the whole program,
    // so the wrapper never dangles.
    static const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(PiFraction.data()), PiFraction.size());
    return bytes;
}

QByteArray PacketCipher::generateKey(const QByteArray &passPhrase, int keyLength)
{
    // A negative length gives an empty key, and anything above 256 gives the whole digest.
    keyLength = std::clamp(keyLength, 0, 256);
    KeyDigest digest;
    digest.feed(passPhrase);
    return digest.finish(keyLength);
}

namespace {

// The key of the fixed pass phrase: the digest is slow by design, and its result never changes.
const QByteArray &packetKey()
{
    // A function-local static is initialised once, even when the first calls come from several
    // threads at the same time.
    static const QByteArray key = PacketCipher::generateKey(PacketCipher::passPhrase(), PacketCipher::KeyLength);
    return key;
}

} // namespace

// Both block functions cipher raw 16-byte blocks with no padding of their own; data that is not a
// multiple of 16 fails in runAesEcb.
bool PacketCipher::encipherBlocks(const QByteArray &key, const QByteArray &data, QByteArray *out,
                                  QString *error)
{
    return runAesEcb(true, key, data, out, error);
}

bool PacketCipher::decipherBlocks(const QByteArray &key, const QByteArray &data, QByteArray *out,
                                  QString *error)
{
    return runAesEcb(false, key, data, out, error);
}

bool PacketCipher::encipher(const QByteArray &key, const QByteArray &plain, QByteArray *out,
                            QString *error)
{
    // Always appends 1 to 16 bytes: zeros, with the last byte overwritten by the number of
    // plaintext bytes in the final block. A 20-byte input gives rest 4 and 12 appended bytes (11
    // zeros, then 4), 32 bytes in all. A 32-byte or an empty input gains a whole block ending in
    // 0.
    const qsizetype whole = plain.size() - plain.size() % BlockSize;
    const int rest = int(plain.size() % BlockSize);
    QByteArray framed;
    framed.reserve(whole + BlockSize);
    framed.append(plain);
    framed.append(QByteArray(BlockSize - rest, '\0'));
    framed[framed.size() - 1] = char(rest);
    return encipherBlocks(key, framed, out, error);
}

bool PacketCipher::decipher(const QByteArray &key, const QByteArray &packet, QByteArray *out,
                            QString *error)
{
    if (packet.isEmpty() || packet.size() % BlockSize != 0) {
        setCipherError(error, QStringLiteral("enciphered packet of %1 bytes: the length must be a "
                                       "non-zero multiple of 16")
                            .arg(packet.size()));
        return false;
    }
    QByteArray plain;
    if (!decipherBlocks(key, packet, &plain, error))
        return false;
    // plain is never empty here, because the packet was a non-zero multiple of 16 and no padding
    // was stripped.
    const int rest = static_cast<unsigned char>(plain.at(plain.size() - 1));
    // The count must be 0 to 15, and every byte from the end of the real data up to the count byte
    // must be zero. With rest 4 in a 32-byte result, bytes 20 to 30 are checked, and the result is
    // cut to 20 bytes.
    bool padOk = rest < BlockSize;
    for (qsizetype i = plain.size() - BlockSize + rest; padOk && i < plain.size() - 1; ++i)
        padOk = plain.at(i) == '\0';
    if (!padOk) {
        setCipherError(error, QStringLiteral("enciphered packet: the final block is not valid (wrong "
                                       "key or damaged packet)"));
        return false;
    }
    plain.truncate(plain.size() - BlockSize + rest);
    *out = plain;
    return true;
}

namespace {

// Raw DEFLATE (windowBits -15) at zlib's default level, fed in pieces: the output is the same
// however the input is cut.
class RawDeflater
{
public:
    // windowBits -15 selects raw DEFLATE with no zlib header or checksum. A failed initialisation
    // is only recorded here; feed turns it into failure and finish reports it.
    RawDeflater()
        : m_initialised(deflateInit2(&m_zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK)
    {
    }
    ~RawDeflater()
    {
        if (m_initialised)
            deflateEnd(&m_zs);
    }
    RawDeflater(const RawDeflater &) = delete;
    RawDeflater &operator=(const RawDeflater &) = delete;

    // False once anything failed.
    bool feed(QByteArrayView data)
    {
        // zlib counts in 32 bits: a larger piece goes in slices.
        constexpr qsizetype Slice = qsizetype(1) << 30;
        // The loop stops at the first failed slice, and every later feed is a no-op.
        for (qsizetype offset = 0; offset < data.size() && !m_failed; offset += Slice)
            m_failed = !run(data.sliced(offset, std::min(Slice, data.size() - offset)), Z_NO_FLUSH);
        return !m_failed;
    }
    // Ends the stream; false, with the cause in *error, when anything failed on the way.
    bool finish(QByteArray *out, QString *error)
    {
        if (!m_initialised) {
            setCipherError(error, QStringLiteral("deflate: initialisation failed"));
            return false;
        }
        // Running Z_FINISH with no input flushes whatever zlib still holds and ends the stream.
        if (m_failed || !run({}, Z_FINISH)) {
            setCipherError(error, QStringLiteral("deflate failed"));
            return false;
        }
        *out = std::move(m_out);
        return true;
    }

private:
    bool run(QByteArrayView data, int flush)
    {
        if (!m_initialised)
            return false;
        m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        // Fits in uInt because feed never passes more than 2^30 bytes.
        m_zs.avail_in = uInt(data.size());
        constexpr uInt Chunk = 1u << 16;
        char buffer[Chunk];
        int rc = Z_OK;
        do {
            m_zs.next_out = reinterpret_cast<Bytef *>(buffer);
            m_zs.avail_out = Chunk;
            rc = deflate(&m_zs, flush);
            if (rc == Z_STREAM_ERROR)
                return false;
            m_out.append(buffer, qsizetype(Chunk - m_zs.avail_out));
        } while (flush == Z_FINISH ? rc != Z_STREAM_END : m_zs.avail_out == 0);
        return true;
    }

    z_stream m_zs{};
    bool m_initialised;
    bool m_failed = false;
    QByteArray m_out;
};

} // namespace

bool PacketCipher::deflateRaw(const QByteArray &data, QByteArray *out, QString *error)
{
    RawDeflater deflater;
    // The result of feed is not needed: a failure is remembered, and finish reports it.
    deflater.feed(data);
    return deflater.finish(out, error);
}

bool PacketCipher::inflateRaw(const QByteArray &data, QByteArray *out, QString *error,
                              qint64 maxSize)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        setCipherError(error, QStringLiteral("inflate: initialisation failed"));
        return false;
    }
    QByteArray result;
    const auto *src = reinterpret_cast<const Bytef *>(data.constData());
    qsizetype remaining = data.size();
    constexpr uInt Chunk = 1u << 16;
    char buffer[Chunk];
    int rc = Z_OK;
    for (;;) {
        // New input is handed over only once zlib has taken all of the last piece; each piece is
        // at most 2^30 bytes, to fit avail_in.
        if (zs.avail_in == 0 && remaining > 0) {
            const uInt take = uInt(std::min<qsizetype>(remaining, qsizetype(1) << 30));
            zs.next_in = const_cast<Bytef *>(src);
            zs.avail_in = take;
            src += take;
            remaining -= take;
        }
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = Chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(Chunk - zs.avail_out);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            const QString why = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("damaged data");
            inflateEnd(&zs);
            setCipherError(error, QStringLiteral("inflate failed: %1").arg(why));
            return false;
        }
        // The cap is checked before appending, so the result never exceeds maxSize. With maxSize
        // 100000, the first full chunk brings the total to 65536, and the next 65536 bytes would
        // make 131072, so the data is refused.
        if (result.size() + produced > maxSize) {
            inflateEnd(&zs);
            setCipherError(error, QStringLiteral("inflate: the data expands beyond %1 bytes").arg(maxSize));
            return false;
        }
        result.append(buffer, produced);
        if (rc == Z_STREAM_END)
            break;
        // No progress was made, no input is left and no output came, so the stream was cut off
        // before its end marker.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && remaining == 0 && produced == 0) {
            inflateEnd(&zs);
            setCipherError(error, QStringLiteral("inflate failed: the compressed data ends early"));
            return false;
        }
    }
    // After the end marker, any unread input, whether still held by zlib or not yet handed over,
    // counts as damage.
    const bool trailing = zs.avail_in > 0 || remaining > 0;
    inflateEnd(&zs);
    if (trailing) {
        setCipherError(error, QStringLiteral("inflate failed: further bytes follow the compressed data"));
        return false;
    }
    *out = result;
    return true;
}

// Compression runs before enciphering; unseal undoes the two steps in the opposite order, and
// maxSize caps the inflated size.
bool PacketCipher::seal(const QByteArray &datasetPacket, QByteArray *packet, QString *error)
{
    const QByteArray &key = packetKey();
    QByteArray compressed;
    if (!deflateRaw(datasetPacket, &compressed, error))
        return false;
    return encipher(key, compressed, packet, error);
}

bool PacketCipher::unseal(const QByteArray &packet, QByteArray *datasetPacket, QString *error, qint64 maxSize)
{
    const QByteArray &key = packetKey();
    QByteArray compressed;
    if (!decipher(key, packet, &compressed, error))
        return false;
    return inflateRaw(compressed, datasetPacket, error, maxSize);
}

bool PacketCipher::makePacket(const DataTable &table, QByteArray *packet, QString *error)
{
    // The dataset packet is compressed as it is written, and on another thread, so that encoding
    // and compressing take their time side by side: only the compressed bytes are ever held.
    const QByteArray &key = packetKey();
    RawDeflater deflater;
    try {
        // The deflater's result goes back through the sink's callback.
        OverlappedSink deflating([&deflater](QByteArrayView piece) { return deflater.feed(piece); });
        // A failed deflater makes every further piece a no-op; finish() below reports it.
        DataPacket::encodeTo(table, [&deflating](QByteArrayView piece) { deflating.push(piece); });
        deflating.finish();
    } catch (const std::exception &e) {
        setCipherError(error, QStringLiteral("the dataset packet could not be made: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
    QByteArray compressed;
    // The deflater is finished only after the sink has finished. Enciphering runs only when
    // compression succeeded.
    return deflater.finish(&compressed, error) && encipher(key, compressed, packet, error);
}

bool PacketCipher::makePacket(QSqlQuery &query, QByteArray *packet, QString *error)
{
    DataTable table;
    // The whole result set is read into a table first, and then takes the same path as a table.
    if (!table.fillFromQuery(query, error))
        return false;
    return makePacket(table, packet, error);
}


bool PacketCipher::savePacket(const DataTable &table, const QString &fileName, QString *error)
{
    QByteArray packet;
    // The file call is reached only when the whole packet was made, so a failed makePacket never
    // touches the file.
    return makePacket(table, &packet, error) && saveFileAtomically(fileName, packet, error);
}

bool PacketCipher::savePacket(QSqlQuery &query, const QString &fileName, QString *error)
{
    QByteArray packet;
    return makePacket(query, &packet, error) && saveFileAtomically(fileName, packet, error);
}

qint64 PacketCipher::decodeBudget(qint64 packetSize)
{
    // Grows linearly with the packet: a fixed floor plus a fixed allowance for each packet byte.
    return DecodeBudgetFloor + DecodeBudgetPerByte * packetSize;
}

bool PacketCipher::openPacket(const QByteArray &packet, DataTable *table, QString *error)
{
    // The budget depends only on the packet's size, so it is known before any byte is inflated.
    const qint64 budget = decodeBudget(packet.size());
    // Every byte inflated costs at least a string byte's share once decoded.
    const qint64 inflateLimit = std::min(DefaultMaxInflatedSize, budget / CborBudget::StringByteCost);
    QByteArray encoded;
    if (!unseal(packet, &encoded, error, inflateLimit))
        return false;
    // The cost is estimated before decoding, so a packet that would exceed its budget is refused
    // before DataPacket allocates anything for it.
    if (CborBudget::estimateDecodeCost(encoded, budget) > budget) {
        // The budget is reported in whole MiB, rounded down.
        setCipherError(error, QStringLiteral("the packet of %1 bytes is refused: decoding it would take more than the %2 MiB "
                                       "allowed for its size")
                            .arg(packet.size())
                            .arg(budget / (1024 * 1024)));
        return false;
    }
    return DataPacket::decode(encoded, table, error);
}

bool PacketCipher::loadPacket(const QString &fileName, DataTable *table, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        setCipherError(error, QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    const QByteArray packet = file.readAll();
    // readAll does not report an error through its return value, so the device's error state is
    // checked afterwards to catch a partial read.
    if (file.error() != QFileDevice::NoError) {
        setCipherError(error, QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    return openPacket(packet, table, error);
}
