#include "sdk/content_kind.h"

#include <cstring>
#include <string_view>

#include "sdk/verify_detached.h"

namespace sdk {

namespace {

ContentKind armouredKind(std::string_view text)
{
    const auto begins = [&](std::string_view header) { return text.substr(0, header.size()) == header; };
    if (begins("-----BEGIN PGP MESSAGE-----") || begins("-----BEGIN PGP SIGNED MESSAGE-----"))
        return ContentKind::Message;
    if (begins("-----BEGIN PGP SIGNATURE-----"))
        return ContentKind::DetachedSignature;
    if (begins("-----BEGIN PGP PUBLIC KEY BLOCK-----") || begins("-----BEGIN PGP PRIVATE KEY BLOCK-----"))
        return ContentKind::Keys;
    return ContentKind::Other;
}

// The tag of a binary packet header at data[0]; -1 for no packet header.
int packetTag(unsigned char first)
{
    if (!(first & 0x80))
        return -1;
    return (first & 0x40) ? (first & 0x3F) : ((first >> 2) & 0x0F);
}

}  // namespace

ContentKind contentKindOf(const char* data, std::uint64_t size)
{
    std::uint64_t i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    if (size - i >= 10 && std::memcmp(data + i, "-----BEGIN", 10) == 0)
        return armouredKind(std::string_view(data + i, size - i));
    if (size == 0)
        return ContentKind::Other;
    if (looksLikeDetachedSignature(data, size))
        return ContentKind::DetachedSignature;
    switch (packetTag(static_cast<unsigned char>(data[0]))) {
    case 1:   // a session key for a recipient
    case 3:   // a session key for a password
    case 4:   // one-pass signature
    case 8:   // compressed data
    case 9:   // encrypted data
    case 11:  // literal data
    case 18:  // encrypted data with integrity protection
    case 20:  // AEAD-encrypted data
        return ContentKind::Message;
    case 5:  // a secret key
    case 6:  // a public key
        return ContentKind::Keys;
    default: return ContentKind::Other;
    }
}

}  // namespace sdk
