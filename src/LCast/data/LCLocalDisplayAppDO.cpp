/*
 * Converts between a list of display records and the bytes of a keyed archive, using libplist.
 * Such an archive is a flat $objects array whose entries point at one another by index (UID), so
 * encode hands out indexes as it appends and decode follows them back through Reader. Both walk
 * the same field table, which keeps archive keys and struct members in step. Decoding is all or
 * nothing: one referenced entry of the wrong type or class, or one index out of range, rejects the
 * whole archive.
 */
#include "LCast/data/LCLocalDisplayAppDO.h"

#include <plist/plist.h>

#include <QHash>
#include <array>
#include <cstdlib>
#include <memory>

namespace LCDisplayArchive {

namespace {
constexpr const char* kRecordClass = "LCLocalDisplayAppDO";
// Archives larger than this are not ours (a few hundred records take a few kilobytes).
constexpr qsizetype kMaxArchiveBytes = 4 * 1024 * 1024;

// Hold only a root this way: freeing it frees the whole tree, and a node put into a dict or array
// belongs to that tree.
struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

using Field = QString LCLocalDisplayAppDO::*;
// A new field needs a pair here and a larger array size; encode and decode then both pick it up.
// Archives written without it still decode, because a missing key is skipped.
const std::array<std::pair<const char*, Field>, 5>& fields()
{
    static const std::array<std::pair<const char*, Field>, 5> f = {{
        {kEncodeLocalADDisplayAppID, &LCLocalDisplayAppDO::appId},
        {kEncodeLocalADDisplayAppBeginTime, &LCLocalDisplayAppDO::beginTime},
        {kEncodeLocalADDisplayAppShowTims, &LCLocalDisplayAppDO::showTimes},
        {kEncodeLocalADDisplayAppStartTimes, &LCLocalDisplayAppDO::appStartTimes},
        {kEncodeLocalADDisplayAlertType, &LCLocalDisplayAppDO::alertType},
    }};
    return f;
}

// The returned node has no owner until the caller appends it to a tree. The chain runs from the
// class itself up to its root class.
plist_t classDescription(const char* name, std::initializer_list<const char*> chain)
{
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "$classname", plist_new_string(name));
    plist_t classes = plist_new_array();
    for (const char* c : chain)
        plist_array_append_item(classes, plist_new_string(c));
    plist_dict_set_item(d, "$classes", classes);
    return d;
}

// Reading: every step checks the node's type and every reference its range.
struct Reader {
    plist_t objects = nullptr;
    uint32_t count = 0;

    // Gives a borrowed node, or null when the argument is not a UID or points past the array. With
    // count 8 the valid indexes are 0 to 7. The comparison is made on 64 bits before the cast, so
    // a huge UID cannot wrap round to a valid index.
    plist_t object(plist_t uidNode) const
    {
        if (!uidNode || plist_get_node_type(uidNode) != PLIST_UID)
            return nullptr;
        uint64_t uid = 0;
        plist_get_uid_val(uidNode, &uid);
        if (uid >= count)
            return nullptr;
        return plist_array_get_item(objects, uint32_t(uid));
    }
    static std::optional<QString> text(plist_t node)
    {
        if (!node || plist_get_node_type(node) != PLIST_STRING)
            return std::nullopt;
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        if (!p || len > uint64_t(kMaxArchiveBytes))
            return std::nullopt;
        return QString::fromUtf8(p, qsizetype(len));
    }
    // The class name of an archived object.
    std::optional<QString> className(plist_t dict) const
    {
        // The name takes two steps: "$class" is itself a reference, and the description it leads
        // to carries "$classname".
        plist_t cls = object(plist_dict_get_item(dict, "$class"));
        if (!cls || plist_get_node_type(cls) != PLIST_DICT)
            return std::nullopt;
        return text(plist_dict_get_item(cls, "$classname"));
    }
};
} // namespace

QByteArray encode(const QList<LCLocalDisplayAppDO>& records)
{
    PlistPtr root(plist_new_dict());
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t array = plist_new_dict();
    plist_array_append_item(objects, array); // UID 1, the top-level object
    // The index the next appended object will get, so every append to objects from here on must be
    // matched by one next++, in the same order. For one record with the texts "7", "x", "1", "1",
    // "1" the array becomes 0 "$null", 1 the list, 2 the record, 3 "7", 4 "x", 5 "1" (shared by
    // three fields), 6 the record class, 7 the list class.
    uint64_t next = 2;
    QHash<QString, uint64_t> texts;
    uint64_t recordClass = 0;
    plist_t refs = plist_new_array();
    for (const LCLocalDisplayAppDO& r : records) {
        plist_t rec = plist_new_dict();
        plist_array_append_item(objects, rec);
        plist_array_append_item(refs, plist_new_uid(next++));
        for (const auto& [key, field] : fields()) {
            const QString& value = r.*field;
            uint64_t uid = 0; // the archive's null
            if (!value.isNull()) {
                // Equal texts share one entry, across records as well as within one. Null texts do
                // not get here and keep reference 0.
                auto it = texts.constFind(value);
                if (it == texts.constEnd()) {
                    plist_array_append_item(objects, plist_new_string(value.toUtf8().constData()));
                    it = texts.insert(value, next++);
                }
                uid = *it;
            }
            plist_dict_set_item(rec, key, plist_new_uid(uid));
        }
        // Written once, after the first record's texts, and referenced by the later records. An
        // empty list has no such entry, so the list class then gets index 2.
        if (!recordClass) {
            plist_array_append_item(objects, classDescription(kRecordClass, {kRecordClass, "NSObject"}));
            recordClass = next++;
        }
        plist_dict_set_item(rec, "$class", plist_new_uid(recordClass));
    }
    plist_dict_set_item(array, "NS.objects", refs);
    plist_array_append_item(objects, classDescription("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}));
    plist_dict_set_item(array, "$class", plist_new_uid(next++));

    plist_t top = plist_new_dict();
    plist_dict_set_item(top, kLCLocalAppInfoArray, plist_new_uid(1));
    plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
    plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root.get(), "$top", top);
    // Until this call the object tree is not owned by root, so a return added further up would
    // leak it.
    plist_dict_set_item(root.get(), "$objects", objects);

    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    // Copies the bytes, so the buffer allocated by the library can be freed right after.
    QByteArray out(bin, qsizetype(length));
    std::free(bin);
    return out;
}

std::optional<QList<LCLocalDisplayAppDO>> decode(const QByteArray& bytes)
{
    // The upper limit also keeps the cast of the size to uint32_t exact.
    if (bytes.size() < 8 || bytes.size() > kMaxArchiveBytes || !bytes.startsWith("bplist00"))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &parsed);
    PlistPtr root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    // An empty optional compares unequal to a text, so a missing or non-text value is refused here
    // too; the class checks below rely on the same rule.
    if (Reader::text(plist_dict_get_item(root.get(), "$archiver")) != QStringLiteral("NSKeyedArchiver"))
        return std::nullopt;
    Reader rd;
    rd.objects = plist_dict_get_item(root.get(), "$objects");
    plist_t top = plist_dict_get_item(root.get(), "$top");
    if (!rd.objects || plist_get_node_type(rd.objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return std::nullopt;
    rd.count = plist_array_get_size(rd.objects);

    plist_t array = rd.object(plist_dict_get_item(top, kLCLocalAppInfoArray));
    if (!array || plist_get_node_type(array) != PLIST_DICT)
        return std::nullopt;
    const auto arrayClass = rd.className(array);
    if (arrayClass != QStringLiteral("NSMutableArray") && arrayClass != QStringLiteral("NSArray"))
        return std::nullopt;
    plist_t refs = plist_dict_get_item(array, "NS.objects");
    if (!refs || plist_get_node_type(refs) != PLIST_ARRAY)
        return std::nullopt;

    QList<LCLocalDisplayAppDO> out;
    // An empty list is valid and gives an empty result, which is not the same as no result.
    const uint32_t n = plist_array_get_size(refs);
    for (uint32_t i = 0; i < n; ++i) {
        plist_t rec = rd.object(plist_array_get_item(refs, i));
        if (!rec || plist_get_node_type(rec) != PLIST_DICT || rd.className(rec) != QString::fromLatin1(kRecordClass))
            return std::nullopt;
        LCLocalDisplayAppDO r;
        for (const auto& [key, field] : fields()) {
            plist_t ref = plist_dict_get_item(rec, key);
            if (!ref)
                continue; // an absent field reads as null
            if (plist_get_node_type(ref) != PLIST_UID)
                return std::nullopt;
            uint64_t uid = 0;
            plist_get_uid_val(ref, &uid);
            // Index 0 must be caught before the lookup: it leads to the string "$null", which
            // would otherwise be read as the field's text.
            if (uid == 0)
                continue;
            const auto value = Reader::text(rd.object(ref));
            if (!value)
                return std::nullopt;
            r.*field = *value;
        }
        out.append(r);
    }
    return out;
}

} // namespace LCDisplayArchive
