// The chat host's records of pictures and small per-user lists: the private store, link previews, custom
// emojis, GIFs, huddle backgrounds, thread time blocks and trusted certificates.
#include "system/host/chat_host_media.h"

#include <algorithm>
#include <list>
#include <memory>

namespace qoro_data::test {
namespace {

using namespace std::string_literals;
using M = MediaCall;

// Puts a text through AsStored before it is packed or compared, which cuts it at a zero byte. The
// name "n0\0x" therefore becomes "n0" both in the promise and in the record read back. Packing the
// raw text instead would make a promise differ from a correct read.
std::string S(const Text& text) { return AsStored(text).str(); }
std::string N(int64_t number) { return std::to_string(number); }

// The records as they read back, and as the promises keep them, with what a read picks them by first.
Text ItemText(const PrivateStoreItem_s& i) {
  // The first three fields must stay root_ns, store_ns, store_tag, because InCategory,
  // OnACarriedList and CheckAllMedia pick them out by index. The struct itself declares them in
  // another order, with store_tag before store_ns, so check both when moving a field.
  return Pack({S(i.root_ns), S(i.store_ns), S(i.store_tag), S(i.id), S(i.store_value), S(i.attr_json)});
}
// The ID alone makes the key, without the category. Two items of one ID in different categories
// are thus one record, and the promise of an add for the second leaves the first as it was.
Text ItemKey(const Text& id) { return "pstore/" + AsStored(id); }
// `f` is an unpacked ItemText. The category is brought to its stored form too, so a query for
// store_ns "s0\0x" matches items stored under "s0". The comparison is exact, which keeps the roots
// "r0" and "R0" apart.
bool InCategory(const std::vector<std::string>& f, const PrivateStoreItemIndex_s& c) {
  return f[0] == S(c.root_ns) && f[1] == S(c.store_ns) && f[2] == S(c.store_tag);
}
Text PreviewText(const LinkPreviewItem_s& p) {
  // Fields that DrawMediaCall leaves at their defaults, such as video_url and img_path, are packed
  // as well. A read that returned something in one of them would therefore not match its promise.
  return Pack({S(p.link_url), S(p.site_name), S(p.title), S(p.type), S(p.desp), S(p.img_url), S(p.video_url),
               S(p.favicon), S(p.img_path), S(p.video_path), S(p.favicon_path), N(p.timestamp),
               N(p.version)});
}
Text PreviewKey(const Text& url) { return "link/" + AsStored(url); }
Text EmojiText(const CustomEmojiItem_s& e) { return Pack({S(e.fileid), S(e.name), S(e.ownerid)}); }
Text EmojiKey(const Text& id) { return "customemoji/" + AsStored(id); }
// Its stamp first.
Text GifText(const GiphyInfoItem_s& g) {
  // The picks of the posted GIF reads depend on this order: the outdated read parses f[0] as the
  // stamp and the read by IDs looks up f[1]. The rest is compared only as part of the whole text.
  return Pack({N(g.timestamp), S(g.giphyID), S(g.url), S(g.localPath), S(g.pcUrl), N(g.pcSize),
               S(g.mobileUrl), N(g.mobileSize), S(g.bigPicUrl), N(g.bigPicSize), S(g.bigPicPath), S(g.tags)});
}
Text GifKey(const Text& id) { return "gif/" + AsStored(id); }
Text BackgroundText(const HuddleViewBgItem_s& b) { return Pack({S(b.fileId), N(b.type), S(b.json)}); }
Text BackgroundKey(const Text& id) { return "hbg/" + AsStored(id); }
// Its key is (category, option, start, end); its channel and type, by which a read picks it, first.
Text BlockText(const ThreadTimeBlockItem_s& b) {
  // Read by index elsewhere: f[0] and f[1] for the query by channel and type, f[2] for the query
  // by category, and f[2], f[4] and f[5] for the delete statement. Changing this order means
  // changing those lambdas and CheckAllMedia.
  return Pack({S(b.channel), N(b.type), S(b.category), N(b.option), N(b.start), N(b.end)});
}
Text BlockKey(const ThreadTimeBlockItem_s& b) {
  // Channel and type stay outside the key. A second insert with the same category, option, start
  // and end but another channel is promised to leave the first block in place.
  return "ttb/" + Pack({S(b.category), N(b.option), N(b.start), N(b.end)});
}
// Certificates have no key: the promises keep how many of each are stored.
Text CertKey(const TPTrustCertItem_s& c) {
  // With the six fields in the key, a certificate that differs in one of them is another record.
  // The value under the key is a decimal count, "2" after two adds, instead of a packed record.
  return "cert/" + Pack({S(c.sn), S(c.fp), S(c.cafp), S(c.dns), S(c.issuer), S(c.req_host)});
}

// Indexed by MediaCall::Kind in both Media and operator<<, so the order must be that of the
// enumerators. A name put in the wrong place would not fail to compile; it would label failures
// and printed calls with another call's name.
constexpr const char* kNames[] = {"AddPrivateStoreItem",
                                  "UpdatePrivateStoreItem",
                                  "DeletePrivateStoreItemByID",
                                  "DeletePrivateStoreItem",
                                  "ReplacePrivateStoreItems",
                                  "QueryPrivateStoreItems",
                                  "AsynQueryPrivateStoreItems",
                                  "AsynQueryPrivateStoreItemsEx",
                                  "AddLinkPreview",
                                  "UpdateLinkPreview",
                                  "DeleteLinkPreview",
                                  "RemoveLinkPreview",
                                  "QueryAllLinkPreviews",
                                  "AsynQueryAllLinkPreview",
                                  "AddCustomEmoji",
                                  "ReplaceCustomEmojis",
                                  "DeleteCustomEmoji",
                                  "QueryAllCustomEmojis",
                                  "AddGiphyInfo",
                                  "UpdateGiphyInfo",
                                  "DeleteGiphyInfo",
                                  "DeleteGiphyInfos",
                                  "QueryGiphyInfo",
                                  "QueryAllGiphyInfos",
                                  "AsyncQueryOutdatedGiphys",
                                  "AsyncQueryGiphyInfo",
                                  "AsynQueryAllGiphyInFo",
                                  "AddHuddleViewBg",
                                  "UpdateHuddleViewBg",
                                  "DeleteHuddleViewBg",
                                  "DeleteAllHuddleViewBgs",
                                  "QueryAllHuddleViewBgs",
                                  "ExecThreadTimeBlockSQLs",
                                  "QueryThreadTimeBlocksByCategory",
                                  "QueryThreadTimeBlocks",
                                  "DeleteAllThreadTimeBlocks",
                                  "DeleteThreadTimeBlocksByChannel",
                                  "AddTrustCert",
                                  "QueryAllTrustCerts",
                                  "DeleteAllTrustCerts",
                                  "AsynQueryOutdatedFiles",
                                  "SetHotGiphyList",
                                  "GetHotGiphyList"};

// The callback side of a posted read: the answer goes to Take, and Media looks at `rows` later.
// Media passes the host a raw pointer to such an object, so it first puts the shared_ptr in
// `answers_`, which keeps the object alive when Media returns early.
struct ItemsRead : IPrivateStoreDataCallBack, Heard<std::list<PrivateStoreItem_s>> {
  void OnPrivateStoreItemsResult(const std::list<PrivateStoreItem_s>& found) override { Take(found); }
};
struct PreviewsRead : ILinkPreviewDataCallBack, Heard<std::list<LinkPreviewItem_s>> {
  void OnLinkPreviewsResult(const std::list<LinkPreviewItem_s>& found) override { Take(found); }
};
struct EmojisRead : ICustomEmojiDataCallBack, Heard<std::list<CustomEmojiItem_s>> {
  void OnCustomEmojisResult(const std::list<CustomEmojiItem_s>& found) override { Take(found); }
};
struct OutdatedRead : IOutdatedFileDataCallBack, Heard<std::vector<OutdatedFileItem_s>> {
  void OnOutdatedFilesResult(const Text&, bool success,
                             const std::vector<OutdatedFileItem_s>& found) override {
    // A failure sticks: once one answer has reported no success, a later good one does not clear
    // the flag. The flag is set before the rows are handed to Take.
    failed = failed || !success;
    Take(found);
  }
};
// The fields of a file of a message as the files' promises keep it (chat_host_files.cpp).
enum FileField : size_t {
  // Indexes into an unpacked "file/" record, used by the check of outdated files. The numbers left
  // out are fields which that check does not read. They must move along with the packing of those
  // records, since a wrong index would compare some other field.
  kFileType = 1,
  kFileLocalPath = 3,
  kFilePreviewPath = 6,
  kFileDownloaded = 7,
  kFileSession = 9,
  kFileDownloadedPreview = 13,
  kFileTime = 14,
  kFileMessage = 15,
  kFileWebFile = 16,
};
Text OutdatedText(const OutdatedFileItem_s& o) {
  // Both sides of the outdated files' check are in this form, so the order must equal that of the
  // Pack call building `expected` in Media. The last field, `counter`, is held against the number
  // of attachments of the web file.
  return Pack({S(o.webFileID), N(o.type), S(o.localPath), S(o.picPrevPath), S(o.messageId), N(o.downloaded),
               N(o.downloadedPreview), N(o.counter)});
}

struct GifsRead : IGiphyInfoDataCallBack, Heard<std::vector<GiphyInfoItem_s>> {
  void OnGiphyInfoResult(const Text&, bool success, const std::vector<GiphyInfoItem_s>& found) override {
    failed = failed || !success;
    Take(found);
  }
};

// A handful of names, so that calls often meet the same one. "n0" and "n0\0x" are equal once
// stored, while "n0" and "N0" differ only in case. The zero byte needs the `s` literal, because a
// plain C string would end there. The last one would break a statement that pasted it in unquoted.
rc::Gen<Text> GenName() { return rc::gen::element<Text>("n0", "n1", "N0", "", Text("n0\0x"s), "'; --"); }

// The rows that a read found, by key, checked against the promises both ways: every stored record that
// `picks` takes, and nothing else. Null `picks` takes all of `prefix`.
void CheckRows(Promises<Text>& records, const std::string& name, const char* prefix,
               const std::vector<std::pair<Text, Text>>& rows,
               const std::function<bool(const std::vector<std::string>&)>& picks = {}) {
  // Rows are gathered into a map for the comparison, and a map would swallow a second row of the
  // same key. The result of emplace is therefore checked here, which is the one place where a
  // doubled row can still be seen.
  std::map<Text, Text> found;
  for (const auto& [key, text] : rows) {
    if (!found.emplace(key, text).second) RC_FAIL(name + " found " + Quoted(key) + " twice");
    // A row outside the filter is reported by itself, before the comparison with the promises.
    // Since `picks` gets the unpacked row, it can use the same field indexes for rows read and for
    // records promised.
    if (picks && !picks(Unpack(text))) RC_FAIL(name + " found " + Quoted(key) + ", which it does not pick");
  }
  if (!picks) return SettleFoundRecords(records, name, prefix, found);
  // The same filter now chooses among the promised values. An absent value passes without being
  // unpacked, as there are no fields to test in it; dereferencing it would be undefined.
  SettleFoundRecords(records, name, prefix, found,
                     [&](const std::optional<Text>& stored) { return !stored || picks(Unpack(*stored)); });
}

template <class Record, class Rows>
std::vector<std::pair<Text, Text>> Keyed(const Rows& rows, Text (*key)(const Text&),
                                         Text (*text)(const Record&), const Text Record::*id) {
  // Pairs each row with its key and keeps the rows in order, repeats included, so that CheckRows
  // can find a key given twice. It suits records whose key comes from one text field, named by
  // `id`; blocks and certificates have keys of several fields and build their pairs in Media.
  std::vector<std::pair<Text, Text>> keyed;
  for (const Record& row : rows) keyed.emplace_back(key(row.*id), text(row));
  return keyed;
}

}  // namespace

// Fills in the arguments of all kinds, whichever kind is drawn, and Media then takes those that
// its kind needs. `serial` with a fixed offset feeds the generators, and calls that should meet on
// the same IDs use the same offset, as the GIFs, `ids` and `hot` do with 8.
MediaCall DrawMediaCall(int serial) {
  MediaCall call;
  // Weights are relative shares: an item is added four times as often as one is deleted by ID.
  // Adds mostly outweigh the deletes, which leaves records in the store for the reads to find.
  call.kind = *rc::gen::weightedElement<M::Kind>({{4, M::kAddItem},
                                                  {2, M::kUpdateItem},
                                                  {1, M::kDeleteItemByID},
                                                  {1, M::kDeleteCategory},
                                                  {2, M::kReplaceCategory},
                                                  {2, M::kQueryCategory},
                                                  {1, M::kPostedCategory},
                                                  {1, M::kPostedCategoryEx},
                                                  {3, M::kAddPreview},
                                                  {2, M::kUpdatePreview},
                                                  {1, M::kDeletePreview},
                                                  {1, M::kRemovePreview},
                                                  {2, M::kQueryPreviews},
                                                  {1, M::kPostedPreviews},
                                                  {3, M::kAddEmoji},
                                                  {2, M::kReplaceEmojis},
                                                  {1, M::kDeleteEmoji},
                                                  {2, M::kPostedEmojis},
                                                  {3, M::kAddGif},
                                                  {2, M::kUpdateGif},
                                                  {1, M::kDeleteGif},
                                                  {1, M::kDeleteGifs},
                                                  {2, M::kQueryGif},
                                                  {2, M::kQueryAllGifs},
                                                  {2, M::kPostedOutdatedGifs},
                                                  {1, M::kPostedGifs},
                                                  {1, M::kPostedAllGifs},
                                                  {3, M::kAddBackground},
                                                  {2, M::kUpdateBackground},
                                                  {1, M::kDeleteBackground},
                                                  {1, M::kDeleteAllBackgrounds},
                                                  {2, M::kQueryBackgrounds},
                                                  {4, M::kBlockSQLs},
                                                  {2, M::kQueryBlocksByCategory},
                                                  {2, M::kQueryBlocks},
                                                  {1, M::kDeleteAllBlocks},
                                                  {1, M::kDeleteBlocksOfChannel},
                                                  {3, M::kAddCert},
                                                  {2, M::kQueryCerts},
                                                  {1, M::kDeleteAllCerts},
                                                  {3, M::kPostedOutdatedFiles},
                                                  {2, M::kSetHotGifs},
                                                  {1, M::kGetHotGifs}});
  // Now and then the recent or the starred list, which the recent history's road carries.
  const auto category = [] {
    if (*rc::gen::arbitrary<bool>()) return *rc::gen::element(kRecentList, kStarredList);
    // Three roots, two tags and two namespaces give twelve categories, few enough for queries,
    // deletes and replacements to hit one that holds items. An empty root, a zero byte and a
    // single quote are among the values.
    return PrivateStoreItemIndex_s{.root_ns = *rc::gen::element<Text>("r0", "R0", ""),
                                   .store_tag = *rc::gen::element<Text>("t0", "t1"),
                                   .store_ns = *rc::gen::element<Text>("s0", Text("s0\0x"s), "'")};
  };
  // The upper bound is excluded, so this is 0 to 3. Items, emojis and blocks take at least one
  // element all the same, because Media and the printing use the first of them; `ids` takes the
  // number as it is and may be empty.
  const int many = *rc::gen::inRange(0, 4);
  call.items = *rc::gen::container<std::vector<PrivateStoreItem_s>>(
      std::max(many, 1), rc::gen::exec([&] {
        const PrivateStoreItemIndex_s c = category();
        return PrivateStoreItem_s{.id = *GenRecordID(serial, 'k'),
                                  .root_ns = c.root_ns,
                                  .store_tag = c.store_tag,
                                  .store_ns = c.store_ns,
                                  .store_value = *rc::gen::weightedOneOf<Text>(
                                      {{4, GenRecordField(serial + 1)}, {1, rc::gen::just(Text("\0v"s))}}),
                                  .attr_json = *GenRecordField(serial + 2)};
      }));
  // Replacing a category by nothing is a case of its own: the old items go and none come. For the
  // other kinds the list keeps its item, since they act on the first one.
  if (call.kind == M::kReplaceCategory && many == 0) call.items.clear();
  // Half of the time this is a freshly drawn category, which may well hold nothing, and otherwise
  // that of the first item in the call, so that a replacement often puts items back under the
  // category it clears. With no items the second choice is a category of empty texts.
  call.category = *rc::gen::element(
      category(),
      PrivateStoreItemIndex_s{call.items.empty()
                                  ? PrivateStoreItemIndex_s{}
                                  : PrivateStoreItemIndex_s{call.items[0].root_ns, call.items[0].store_tag,
                                                            call.items[0].store_ns}});
  call.preview = {.link_url = *GenRecordID(serial + 3, 'k'),
                  .site_name = *GenRecordField(serial + 3),
                  .title = *GenRecordField(serial + 4),
                  .type = *GenName(),
                  .desp = *GenRecordField(serial + 5),
                  .img_url = *GenName(),
                  .favicon_path = *GenRecordField(serial + 6),
                  .timestamp = *GenRecordTime(),
                  .version = *GenRecordTime()};
  call.emojis = *rc::gen::container<std::vector<CustomEmojiItem_s>>(
      std::max(many, 1), rc::gen::exec([&] {
        return CustomEmojiItem_s{.fileid = *GenRecordID(serial + 7, 'k'),
                                 .name = *GenName(),
                                 .ownerid = *GenRecordField(serial + 7)};
      }));
  // Gives ReplaceCustomEmojis its empty list, the one argument for which Media accepts a refusal
  // of that call.
  if (call.kind == M::kReplaceEmojis && many == 0) call.emojis.clear();
  call.gifs = {GiphyInfoItem_s{.giphyID = *GenRecordID(serial + 8, 'k'),
                               .url = *GenRecordField(serial + 8),
                               .localPath = *GenName(),
                               .pcSize = *GenRecordTime(),
                               .mobileUrl = *GenRecordField(serial + 8),
                               .bigPicSize = *GenRecordTime(),
                               .tags = *GenRecordField(serial + 8),
                               .timestamp = *GenRecordTime()}};
  // Drawn with the same serial and letter as giphyID above, so that deletes and reads by ID can
  // hit stored GIFs. The list may be empty and may hold an ID twice.
  call.ids = *rc::gen::container<std::vector<Text>>(many, GenRecordID(serial + 8, 'k'));
  call.cutoff = *GenRecordTime();
  call.baseline = *GenRecordTime();
  call.background = {
      .fileId = *GenRecordID(serial + 6, 'k'), .type = *GenRecordTime(), .json = *GenRecordField(serial + 6)};
  // The flag beside each block is true for an insert and false for a delete, three to one. Types
  // and options reach the ends of the 64-bit range, which shows whether the numbers come back from
  // the store whole.
  call.blocks = *rc::gen::container<std::vector<std::pair<ThreadTimeBlockItem_s, bool>>>(
      std::max(many, 1), rc::gen::exec([&] {
        return std::pair(ThreadTimeBlockItem_s{.channel = *GenRecordID(serial + 5, 'k'),
                                               .category = *GenName(),
                                               .type = *rc::gen::element<int64_t>(0, 1, -1, INT64_MAX),
                                               .start = *GenRecordTime(),
                                               .end = *GenRecordTime(),
                                               .option = *rc::gen::element<int64_t>(0, 1, INT64_MIN)},
                         *rc::gen::weightedElement<bool>({{3, true}, {1, false}}));
      }));
  // fp, dns and issuer can each come out empty, and then Media expects AddTrustCert to refuse. The
  // few values for them also let the same certificate be drawn again, although req_host and cafp
  // must agree too for it to count as the same.
  call.cert = {.sn = *GenName(),
               .fp = *rc::gen::element<Text>("fp0", "fp1", "", Text("fp0\0x"s)),
               .cafp = *GenRecordField(serial + 4),
               .dns = *rc::gen::element<Text>("a.example", "A.example", ""),
               .issuer = *rc::gen::element<Text>("ca", "", "'; drop table x; --"),
               .req_host = *GenRecordField(serial + 5)};
  // Each session in one kind at most, kinds out of range among them, and limits about the files' times.
  for (const Text& session : kChatSessions) {
    // Draws -1 to 5, where 5 leaves the session out of the call altogether. A session is put in
    // one kind only, so the limit that Media later looks up for it does not depend on the order of
    // the kinds.
    if (const int kind = *rc::gen::inRange(-1, 6); kind < 5) call.sessionsByKind[kind].push_back(session);
  }
  // Adds the empty session to a kind within the limits, so that attachments whose session is empty
  // can be asked for like others.
  if (*rc::gen::arbitrary<bool>()) call.sessionsByKind[*rc::gen::inRange(0, 4)].push_back("");
  // 0 and -1 switch a kind off. 1'000 and 1'001 lie on either side of the strict comparison in
  // Media: a file of time 1'000 is outdated under the limit 1'001 but not under 1'000.
  for (int64_t& limit : call.limits)
    limit = *rc::gen::element<int64_t>(0, 1, 2, 1'000, 1'001, 1'700'000'000'001, INT64_MAX, -1);
  // None to four IDs, shared with the GIFs and among themselves; times negative, 0, with milliseconds and in
  // the far future.
  call.hot = *rc::gen::container<std::list<Text>>(*rc::gen::inRange(0, 5), GenRecordID(serial + 8, 'k'));
  call.hotTime = *rc::gen::element<int64_t>(-1'500'000, -1'000'000, 0, 1'000'000, 1'700'000'000'123'000,
                                            INT64_MAX, INT64_MIN);
  return call;
}

std::ostream& operator<<(std::ostream& out, const MediaCall& call) {
  // Prints the call as name and arguments, showing what is of use for its kind; DrawMediaCall
  // fills in much more than that. Keep the cases in step with Media, or a failing run will not
  // show the values that mattered.
  out << kNames[call.kind] << "(";
  const auto category = [&](const PrivateStoreItemIndex_s& c) {
    out << "{" << Quoted(c.root_ns) << ", " << Quoted(c.store_tag) << ", " << Quoted(c.store_ns) << "}";
  };
  switch (call.kind) {
    case M::kAddItem:
    case M::kUpdateItem:
    case M::kDeleteItemByID:
    case M::kReplaceCategory:
      if (call.kind == M::kReplaceCategory) {
        category(call.category);
        out << ", ";
      }
      for (const PrivateStoreItem_s& i : call.items) {
        out << "{" << Quoted(i.id) << " in ";
        category({i.root_ns, i.store_tag, i.store_ns});
        out << ", " << Quoted(i.store_value) << ", " << Quoted(i.attr_json) << "} ";
        // Apart from the replacement, these calls act on the first item only, so printing the
        // others would mislead. The emojis and blocks below stop after their first element for the
        // same reason.
        if (call.kind != M::kReplaceCategory) break;
      }
      break;
    case M::kDeleteCategory:
    case M::kQueryCategory:
    case M::kPostedCategory:
    case M::kPostedCategoryEx:
      category(call.category);
      break;
    case M::kAddPreview:
    case M::kUpdatePreview:
      out << "{" << Quoted(call.preview.link_url) << ", " << Quoted(call.preview.title) << ", "
          << Quoted(call.preview.site_name) << ", " << Quoted(call.preview.favicon_path) << ", time "
          << call.preview.timestamp << ", version " << call.preview.version << "}";
      break;
    case M::kDeletePreview:
    case M::kRemovePreview:
      out << Quoted(call.preview.link_url);
      break;
    case M::kAddEmoji:
    case M::kReplaceEmojis:
    case M::kDeleteEmoji:
      for (const CustomEmojiItem_s& e : call.emojis) {
        out << "{" << Quoted(e.fileid) << ", " << Quoted(e.name) << ", " << Quoted(e.ownerid) << "} ";
        if (call.kind != M::kReplaceEmojis) break;
      }
      break;
    case M::kAddGif:
    case M::kUpdateGif:
    case M::kDeleteGif:
    case M::kQueryGif: {
      const GiphyInfoItem_s& g = call.gifs.front();
      out << "{" << Quoted(g.giphyID) << ", " << Quoted(g.url) << ", " << Quoted(g.tags) << ", stamp "
          << g.timestamp << ", sizes " << g.pcSize << " " << g.bigPicSize << "}";
      break;
    }
    case M::kDeleteGifs:
    case M::kPostedGifs:
      for (const Text& id : call.ids) out << Quoted(id) << " ";
      break;
    case M::kPostedOutdatedGifs:
      out << call.cutoff << ", " << call.baseline;
      break;
    case M::kAddBackground:
    case M::kUpdateBackground:
    case M::kDeleteBackground:
      out << "{" << Quoted(call.background.fileId) << ", " << call.background.type << ", "
          << Quoted(call.background.json) << "}";
      break;
    case M::kBlockSQLs:
    case M::kQueryBlocksByCategory:
    case M::kQueryBlocks:
    case M::kDeleteBlocksOfChannel:
      for (const auto& [b, insert] : call.blocks) {
        out << (insert ? "insert" : "delete") << " {" << Quoted(b.channel) << ", " << Quoted(b.category)
            << ", type " << b.type << ", option " << b.option << ", " << b.start << " to " << b.end << "} ";
        if (call.kind != M::kBlockSQLs) break;
      }
      break;
    case M::kPostedOutdatedFiles:
      for (const auto& [kind, sessions] : call.sessionsByKind) {
        out << kind << ": {";
        for (const Text& session : sessions) out << Quoted(session) << " ";
        out << "} ";
      }
      out << "limits " << call.limits[0] << " " << call.limits[1] << " " << call.limits[2] << " "
          << call.limits[3];
      break;
    case M::kSetHotGifs:
      for (const Text& id : call.hot) out << Quoted(id) << " ";
      out << "at " << call.hotTime << " us";
      break;
    case M::kAddCert:
      out << "{" << Quoted(call.cert.sn) << ", " << Quoted(call.cert.fp) << ", " << Quoted(call.cert.dns)
          << ", " << Quoted(call.cert.issuer) << ", " << Quoted(call.cert.req_host) << "}";
      break;
    // Kinds without arguments, such as the reads of everything, come out as a name with empty
    // parentheses.
    default:
      break;
  }
  return out << ")";
}

// Runs one call on the host and brings the promises in line. A write that is accepted queues its
// effect in `records_` or `settings_`; one that is refused returns before that and promises
// nothing. A read is checked against the promises. The host is called first in each case, because
// its answer decides whether there is anything to promise.
void ChatHost::Media(const MediaCall& call) {
  const std::string name = kNames[call.kind];
  // CheckAllMedia passes calls without items or emojis, so front() is guarded here. As one branch
  // is a temporary, the conditional yields a copy in both cases, and the const reference keeps
  // that copy alive to the end of the method.
  const PrivateStoreItem_s& item = call.items.empty() ? PrivateStoreItem_s{} : call.items.front();
  const CustomEmojiItem_s& emoji = call.emojis.empty() ? CustomEmojiItem_s{} : call.emojis.front();
  const GiphyInfoItem_s& gif = call.gifs.front();
  const LinkPreviewItem_s& preview = call.preview;
  const HuddleViewBgItem_s& background = call.background;
  // True means that the call did nothing and no promise may be queued. A refusal fails the test
  // unless failures are allowed at the moment or the caller's argument may be refused. `mayRefuse`
  // permits a refusal without demanding one: if the host accepts such an argument, its write is
  // promised as usual.
  const auto refused = [&](bool given, bool mayRefuse) {
    if (given) return false;
    if (!MayFail() && !mayRefuse) RC_FAIL(name + " refused");
    return true;
  };
  // The counterpart for reads. A false answer is forgiven only while failures are allowed, and the
  // caller then returns without looking at the rows, which say nothing about the store.
  const auto readFailed = [&](bool read) {
    if (read) return false;
    if (!MayFail()) RC_FAIL(name + " gave false");
    return true;
  };
  // Queues a conditional erase for each key with the prefix. Whether a record goes is decided from
  // the value that the queued function is given, since the value may not be settled yet at this
  // point. An empty `goes` takes them all. The condition is captured by copy, and callers copy
  // what it needs, so the queued function does not rely on Media's arguments.
  const auto eraseAll = [&](const char* prefix,
                            const std::function<bool(const std::vector<std::string>&)>& goes) {
    for (const Text& key : records_.Keys()) {
      if (!Starts(key, prefix)) continue;
      records_.Queued(key, [goes](const std::optional<Text>& before) -> std::optional<Text> {
        return before && (!goes || goes(Unpack(*before))) ? std::nullopt : before;
      });
    }
  };
  switch (call.kind) {
    case M::kAddItem:
      // An item that is already there stays as it is.
      if (refused(chat()->AddPrivateStoreItem(item), false)) return;
      // With two adds of one ID, the promise keeps the value, attributes and category of the
      // first. Unlike most adds here, this one allows no refusal for an empty ID.
      records_.Queued(ItemKey(item.id), Write::kSetIfAbsent, ItemText(item));
      Mark(item.store_value);
      return;
    case M::kUpdateItem: {
      const bool given = chat()->UpdatePrivateStoreItem(item);
      // A value that begins with a zero byte is empty.
      const bool empty = AsStored(item.store_value).IsEmpty();
      // An empty value must be refused, not merely may be. The drawn value "\0v" is such a case,
      // since its stored form is empty. An empty ID is treated more loosely: the next line accepts
      // a refusal, but an accepted call is not an error.
      if (given && empty) RC_FAIL(name + " took an empty store_value");
      if (refused(given, empty || item.id.IsEmpty())) return;
      records_.Queued(ItemKey(item.id), Write::kUpdate, ItemText(item));
      Mark(item.store_value);
      return;
    }
    case M::kDeleteItemByID:
      if (refused(chat()->DeletePrivateStoreItemByID(item.id), item.id.IsEmpty())) return;
      records_.Queued(ItemKey(item.id), Write::kErase);
      return;
    case M::kDeleteCategory:
      if (refused(chat()->DeletePrivateStoreItem(call.category), false)) return;
      eraseAll("pstore/", [c = call.category](const auto& f) { return InCategory(f, c); });
      return;
    case M::kReplaceCategory: {
      int done = 0;
      const bool given = chat()->ReplacePrivateStoreItems(call.category, call.items, [&done] { ++done; });
      if (refused(given, false)) return;
      // The category's items go, then each of `items` is added as AddPrivateStoreItem adds it.
      eraseAll("pstore/", [c = call.category](const auto& f) { return InCategory(f, c); });
      // The erase has to be queued before these. An ID already in the category is then cleared and
      // takes its new value, while one stored under another category survives the erase and keeps
      // its old record. If an ID comes twice in the list, its first item wins.
      for (const PrivateStoreItem_s& i : call.items) {
        records_.Queued(ItemKey(i.id), Write::kSetIfAbsent, ItemText(i));
        Mark(i.store_value);
      }
      // The callback changes the local `done` through a reference, so the wait must come before
      // `done` is read and before the method is left.
      WaitForWorkers();
      // While failures are allowed the callback may stay away, so 0 passes. Two calls are wrong in
      // either case, which is why the next line tests that without asking MayFail.
      if (done != 1 && !MayFail()) RC_FAIL(name + " called back " + N(done) + " times");
      if (done > 1) RC_FAIL(name + " called back " + N(done) + " times");
      return;
    }
    case M::kQueryCategory: {
      std::vector<PrivateStoreItem_s> items;
      if (readFailed(chat()->QueryPrivateStoreItems(call.category, &items))) return;
      CheckRows(records_, name, "pstore/", Keyed(items, ItemKey, ItemText, &PrivateStoreItem_s::id),
                [c = call.category](const auto& f) { return InCategory(f, c); });
      return;
    }
    case M::kPostedCategory:
    case M::kPostedCategoryEx: {
      std::vector<PrivateStoreItem_s> items;
      bool answered = false;
      if (call.kind == M::kPostedCategory) {
        auto read = std::make_shared<ItemsRead>();
        answers_.push_back(read);
        if (!HeardBehindTheQueue(name, chat()->AsynQueryPrivateStoreItems(call.category, read.get()), *read))
          return;
        // Copied from list to vector so that both posted forms end in the same check below.
        items.assign(read->rows->begin(), read->rows->end());
        answered = true;
      } else {
        auto read = std::make_shared<Heard<std::vector<PrivateStoreItem_s>>>();
        answers_.push_back(read);
        // This form takes a function instead of a callback object. The lambda holds its own share
        // of `read`, so the answer has somewhere to go for as long as the function exists.
        const bool posted = chat()->AsynQueryPrivateStoreItemsEx(
            call.category, [read](std::vector<PrivateStoreItem_s> found) { read->Take(found); });
        if (!HeardBehindTheQueue(name, posted, *read)) return;
        items = *read->rows;
        answered = true;
      }
      if (answered)
        CheckRows(records_, name, "pstore/", Keyed(items, ItemKey, ItemText, &PrivateStoreItem_s::id),
                  [c = call.category](const auto& f) { return InCategory(f, c); });
      return;
    }
    case M::kAddPreview:
      // Adding replaces.
      if (refused(chat()->AddLinkPreview(preview), preview.link_url.IsEmpty())) return;
      records_.Queued(PreviewKey(preview.link_url), Write::kSet, PreviewText(preview));
      Mark(preview.title);
      return;
    case M::kUpdatePreview:
      if (refused(chat()->UpdateLinkPreview(preview), preview.link_url.IsEmpty())) return;
      records_.Queued(PreviewKey(preview.link_url), Write::kUpdate, PreviewText(preview));
      Mark(preview.title);
      return;
    case M::kDeletePreview:
    case M::kRemovePreview: {
      // The two calls differ in name, but the same promise is kept for both: the preview with this
      // address is gone. An empty address may be refused by either.
      const bool given = call.kind == M::kDeletePreview ? chat()->DeleteLinkPreview(preview.link_url)
                                                        : chat()->RemoveLinkPreview(preview.link_url);
      if (refused(given, preview.link_url.IsEmpty())) return;
      records_.Queued(PreviewKey(preview.link_url), Write::kErase);
      return;
    }
    case M::kQueryPreviews: {
      std::list<LinkPreviewItem_s> previews;
      if (readFailed(chat()->QueryAllLinkPreviews(previews))) return;
      CheckRows(records_, name, "link/",
                Keyed(previews, PreviewKey, PreviewText, &LinkPreviewItem_s::link_url));
      return;
    }
    case M::kPostedPreviews: {
      auto read = std::make_shared<PreviewsRead>();
      answers_.push_back(read);
      if (!HeardBehindTheQueue(name, chat()->AsynQueryAllLinkPreview(read.get()), *read)) return;
      CheckRows(records_, name, "link/",
                Keyed(*read->rows, PreviewKey, PreviewText, &LinkPreviewItem_s::link_url));
      return;
    }
    case M::kAddEmoji: {
      const bool given = chat()->AddCustomEmoji(emoji);
      const bool lacks = emoji.fileid.IsEmpty() || emoji.name.IsEmpty();
      // The pair of checks makes the refusal binding: accepting an emoji without fileid or name
      // fails here, and refusing it passes in the next line.
      if (given && lacks) RC_FAIL(name + " took an emoji without fileid or name");
      if (refused(given, lacks)) return;
      records_.Queued(EmojiKey(emoji.fileid), Write::kSet, EmojiText(emoji));
      Mark(emoji.ownerid);
      return;
    }
    case M::kReplaceEmojis:
      // Each one is added or replaces the stored one; no other goes.
      // An empty list has nothing to write.
      if (refused(chat()->ReplaceCustomEmojis({call.emojis.begin(), call.emojis.end()}), call.emojis.empty()))
        return;
      // Queued in list order, so the last of several emojis with one fileid is the one promised.
      // There is no test for a missing name here: such an emoji is refused by AddCustomEmoji but
      // promised as stored when it comes in this list.
      for (const CustomEmojiItem_s& e : call.emojis) {
        records_.Queued(EmojiKey(e.fileid), Write::kSet, EmojiText(e));
        Mark(e.ownerid);
      }
      return;
    case M::kDeleteEmoji:
      if (refused(chat()->DeleteCustomEmoji(emoji.fileid), emoji.fileid.IsEmpty())) return;
      records_.Queued(EmojiKey(emoji.fileid), Write::kErase);
      return;
    case M::kPostedEmojis: {
      auto read = std::make_shared<EmojisRead>();
      answers_.push_back(read);
      // Despite its name this query answers through the callback, so it is awaited like the other
      // posted reads.
      if (!HeardBehindTheQueue(name, chat()->QueryAllCustomEmojis(read.get()), *read)) return;
      CheckRows(records_, name, "customemoji/",
                Keyed(*read->rows, EmojiKey, EmojiText, &CustomEmojiItem_s::fileid));
      return;
    }
    case M::kAddGif:
      // Adding replaces.
      if (refused(chat()->AddGiphyInfo(gif), gif.giphyID.IsEmpty())) return;
      records_.Queued(GifKey(gif.giphyID), Write::kSet, GifText(gif));
      Mark(gif.url);
      return;
    case M::kUpdateGif:
      if (refused(chat()->UpdateGiphyInfo(gif), gif.giphyID.IsEmpty())) return;
      records_.Queued(GifKey(gif.giphyID), Write::kUpdate, GifText(gif));
      Mark(gif.url);
      return;
    case M::kDeleteGif:
      if (refused(chat()->DeleteGiphyInfo(gif.giphyID), gif.giphyID.IsEmpty())) return;
      records_.Queued(GifKey(gif.giphyID), Write::kErase);
      return;
    case M::kDeleteGifs: {
      // all_of is true for an empty list as well, so both no IDs at all and nothing but empty IDs
      // may be refused. One real ID among them is enough to make a refusal an error.
      const bool none = std::ranges::all_of(call.ids, [](const Text& id) { return id.IsEmpty(); });
      if (refused(chat()->DeleteGiphyInfos(call.ids), none)) return;
      for (const Text& id : call.ids) records_.Queued(GifKey(id), Write::kErase);
      return;
    }
    case M::kQueryGif: {
      // The filler tells three outcomes apart. False must leave it untouched; true with the filler
      // still there means that no such GIF is stored; true with other contents is the record
      // found.
      GiphyInfoItem_s found{.giphyID = "untouched", .url = "untouched"};
      const GiphyInfoItem_s untouched = found;
      const bool read = chat()->QueryGiphyInfo(gif.giphyID, found);
      if (!read && found != untouched) RC_FAIL(name + " gave false and changed the record");
      if (!read && gif.giphyID.IsEmpty()) return;
      if (readFailed(read)) return;
      // True, with the record as it was, when none is stored.
      const Text key = GifKey(gif.giphyID);
      const std::optional<Text> shown = found == untouched ? std::nullopt : std::optional(GifText(found));
      // Compares keys and not the raw IDs, because the record carries the stored form: a request
      // whose ID had text behind a zero byte is rightly answered with the shortened ID.
      if (shown && GifKey(found.giphyID) != key) RC_FAIL(name + " found " + Quoted(found.giphyID));
      if (!records_.Settle(key, shown))
        RC_FAIL(name + " found " + Shown(shown) + ", promised " + Shown(records_, key));
      return;
    }
    case M::kQueryAllGifs: {
      std::vector<GiphyInfoItem_s*> gifs;
      const bool read = chat()->QueryAllGiphyInfos(gifs);
      // The query hands out raw pointers, and this takes ownership of them at once. It stands
      // before the check of `read`, so whatever was handed out is also released when that check
      // returns or fails.
      std::vector<std::unique_ptr<GiphyInfoItem_s>> owned(gifs.begin(), gifs.end());
      if (readFailed(read)) return;
      std::vector<std::pair<Text, Text>> rows;
      for (const auto& g : owned) rows.emplace_back(GifKey(g->giphyID), GifText(*g));
      CheckRows(records_, name, "gif/", rows);
      return;
    }
    case M::kPostedOutdatedGifs:
    case M::kPostedGifs:
    case M::kPostedAllGifs: {
      auto read = std::make_shared<GifsRead>();
      answers_.push_back(read);
      bool posted = false;
      std::function<bool(const std::vector<std::string>&)> picks;
      if (call.kind == M::kPostedOutdatedGifs) {
        posted = chat()->AsyncQueryOutdatedGiphys(call.cutoff, call.baseline, read.get());
        // The cut-off must not be 0; GIFs without a stamp count once it has passed the baseline.
        if (posted && call.cutoff == 0) RC_FAIL(name + " answered true for the cut-off 0");
        if (!posted && call.cutoff == 0) return;
        // The stamp is strictly below the cut-off, or 0 with the cut-off above the baseline. With
        // cut-off 1'000 and baseline 500, stamps 999 and 0 are picked and 1'000 is not; with
        // baseline 1'000 the stamp 0 is left out too. This is also the filter on the promised
        // records, so a missing GIF is noticed.
        picks = [cutoff = call.cutoff, baseline = call.baseline](const std::vector<std::string>& f) {
          const int64_t stamp = std::stoll(f[0]);
          return stamp == 0 ? cutoff > baseline : stamp < cutoff;
        };
      } else if (call.kind == M::kPostedGifs) {
        posted = chat()->AsyncQueryGiphyInfo(call.ids, read.get());
        // Empty IDs ask for nothing and are dropped, and repeated ones fold together. If none
        // remain, the host may refuse; should it answer instead, the filter matches nothing and a
        // single row in the answer is an error.
        std::set<std::string> ids;
        for (const Text& id : call.ids) {
          if (!id.IsEmpty()) ids.insert(S(id));
        }
        if (!posted && ids.empty()) return;
        picks = [ids](const std::vector<std::string>& f) { return ids.contains(f[1]); };
      } else {
        // `picks` stays empty here, which CheckRows takes as a demand for all stored GIFs.
        posted = chat()->AsynQueryAllGiphyInFo(read.get());
      }
      if (!HeardBehindTheQueue(name, posted, *read)) return;
      std::vector<std::pair<Text, Text>> rows;
      for (const GiphyInfoItem_s& g : *read->rows) rows.emplace_back(GifKey(g.giphyID), GifText(g));
      CheckRows(records_, name, "gif/", rows, picks);
      return;
    }
    case M::kAddBackground:
      // Adding one that is already there changes nothing.
      if (refused(chat()->AddHuddleViewBg(background), background.fileId.IsEmpty())) return;
      records_.Queued(BackgroundKey(background.fileId), Write::kSetIfAbsent, BackgroundText(background));
      Mark(background.json);
      return;
    case M::kUpdateBackground:
      if (refused(chat()->UpdateHuddleViewBg(background), background.fileId.IsEmpty())) return;
      records_.Queued(BackgroundKey(background.fileId), Write::kUpdate, BackgroundText(background));
      Mark(background.json);
      return;
    case M::kDeleteBackground:
      if (refused(chat()->DeleteHuddleViewBg(background.fileId), background.fileId.IsEmpty())) return;
      records_.Queued(BackgroundKey(background.fileId), Write::kErase);
      return;
    case M::kDeleteAllBackgrounds:
      if (refused(chat()->DeleteAllHuddleViewBgs(), false)) return;
      eraseAll("hbg/", {});
      return;
    case M::kQueryBackgrounds: {
      std::vector<HuddleViewBgItem_s> backgrounds;
      if (readFailed(chat()->QueryAllHuddleViewBgs(&backgrounds))) return;
      CheckRows(records_, name, "hbg/",
                Keyed(backgrounds, BackgroundKey, BackgroundText, &HuddleViewBgItem_s::fileId));
      return;
    }
    case M::kBlockSQLs: {
      SQLExecParams statements;
      // Holds the blocks whose statement was made, in the order of `statements`. Nothing is
      // promised while the statements are being built, because it is ExecThreadTimeBlockSQLs that
      // changes the store; if that call is refused, none of them count.
      std::vector<std::pair<ThreadTimeBlockItem_s, bool>> made;
      for (const auto& [block, insert] : call.blocks) {
        SQLExecParam statement;
        const bool given = insert ? chat()->MakeInsertThreadTimeBlockSQL(block, statement)
                                  : chat()->MakeDeleteThreadTimeBlockSQL(block, statement);
        if (refused(given, block.category.IsEmpty())) continue;
        statements.push_back(statement);
        made.emplace_back(block, insert);
      }
      if (refused(chat()->ExecThreadTimeBlockSQLs(statements), statements.empty())) return;
      // Queued in the order in which the statements stand, which matters when one call inserts a
      // block and deletes it: insert then delete leaves nothing, delete then insert leaves the
      // block.
      for (const auto& [block, insert] : made) {
        if (insert) {
          records_.Queued(BlockKey(block), Write::kSetIfAbsent, BlockText(block));
          continue;
        }
        // The delete goes by category, start and end.
        eraseAll("ttb/", [b = block](const std::vector<std::string>& f) {
          // Option, channel and type are not compared, so one delete can take several blocks.
          // Deleting category "n0" from 0 to 1 with option 0 also removes the block with option 1
          // for that same category and span.
          return f[2] == S(b.category) && f[4] == N(b.start) && f[5] == N(b.end);
        });
      }
      return;
    }
    case M::kQueryBlocksByCategory:
    case M::kQueryBlocks: {
      const ThreadTimeBlockItem_s& block = call.blocks.front().first;
      const bool byCategory = call.kind == M::kQueryBlocksByCategory;
      // They append.
      std::vector<ThreadTimeBlockItem_s> blocks = {{.channel = "held"}};
      const bool read = byCategory ? chat()->QueryThreadTimeBlocksByCategory(block.category, &blocks)
                                   : chat()->QueryThreadTimeBlocks(block.channel, block.type, &blocks);
      // The vector goes in with one marker block, which must still be first afterwards. A read
      // that cleared or overwrote the vector is caught here, and the loop below starts at 1 to
      // leave the marker out of the rows.
      if (blocks.empty() || blocks.front().channel != Text("held")) RC_FAIL(name + " did not append");
      // A query by an empty category or channel may be refused even when failures are not allowed.
      // If it is answered, its rows are checked like those of another query.
      if (!read && (byCategory ? block.category : block.channel).IsEmpty()) return;
      if (readFailed(read)) return;
      std::vector<std::pair<Text, Text>> rows;
      for (size_t at = 1; at < blocks.size(); ++at)
        rows.emplace_back(BlockKey(blocks[at]), BlockText(blocks[at]));
      CheckRows(records_, name, "ttb/", rows, [&](const std::vector<std::string>& f) {
        return byCategory ? f[2] == S(block.category) : f[0] == S(block.channel) && f[1] == N(block.type);
      });
      return;
    }
    case M::kDeleteAllBlocks:
      if (refused(chat()->DeleteAllThreadTimeBlocks(), false)) return;
      eraseAll("ttb/", {});
      return;
    case M::kDeleteBlocksOfChannel: {
      const Text channel = call.blocks.front().first.channel;
      if (refused(chat()->DeleteThreadTimeBlocksByChannel(channel), false)) return;
      eraseAll("ttb/", [channel](const std::vector<std::string>& f) { return f[0] == S(channel); });
      return;
    }
    case M::kAddCert: {
      const TPTrustCertItem_s& c = call.cert;
      const bool given = chat()->AddTrustCert(c);
      const bool lacks = c.fp.IsEmpty() || c.dns.IsEmpty() || c.issuer.IsEmpty();
      if (given && lacks) RC_FAIL(name + " took a certificate without fp, dns or issuer");
      if (refused(given, lacks)) return;
      // Sent to the worker behind the queued writes: adding twice stores it twice.
      records_.Queued(CertKey(c), [](const std::optional<Text>& before) {
        return std::optional<Text>(N(before ? std::stoll(before->str()) + 1 : 1));
      });
      Mark(c.req_host);
      return;
    }
    case M::kQueryCerts: {
      std::vector<TPTrustCertItem_s> certs;
      if (readFailed(chat()->QueryAllTrustCerts(certs))) return;
      // Repeated rows are legitimate here, whereas CheckRows fails on a key that comes twice. The
      // rows are therefore folded into one count per certificate first, and that count is compared
      // with the promised one.
      std::map<Text, int64_t> counts;
      for (const TPTrustCertItem_s& c : certs) ++counts[CertKey(c)];
      std::vector<std::pair<Text, Text>> rows;
      for (const auto& [key, count] : counts) rows.emplace_back(key, Text(N(count)));
      CheckRows(records_, name, "cert/", rows);
      return;
    }
    case M::kDeleteAllCerts:
      if (refused(chat()->DeleteAllTrustCerts(), false)) return;
      eraseAll("cert/", {});
      return;
    case M::kSetHotGifs: {
      // True whenever an account is open. The list is a setting of each ID, which holds the list's time in
      // whole seconds: it replaces the former list, and an ID keeps its text up to a zero byte.
      if (!chat()->SetHotGiphyList(call.hot, Dvn::Time::FromInternalValue(call.hotTime)))
        RC_FAIL(name + " refused");
      // The old list is erased before the new IDs are set. In the other order, an ID that is in
      // both lists would be written and then erased.
      for (const Text& key : settings_.Keys()) {
        if (Starts(key, "hotgif/")) settings_.Queued(key, Write::kErase);
      }
      // The stored time loses its fraction of a second: 1'700'000'000'123'000 us is promised as
      // "1700000000". One text serves for all IDs of the call.
      const std::string seconds = N(Dvn::Time::FromInternalValue(call.hotTime).ToTimeT());
      for (const Text& id : call.hot) {
        // An ID that is empty once stored gets no setting, and one that comes twice just sets the
        // same key to the same value again.
        if (!AsStored(id).IsEmpty()) settings_.Queued("hotgif/" + AsStored(id), Write::kSet, Text(seconds));
      }
      return;
    }
    case M::kGetHotGifs: {
      // Set apart, to see that the read gives its own.
      Dvn::Time time = Dvn::Time::FromInternalValue(0x5eed);
      std::list<Text> ids;
      if (readFailed(chat()->GetHotGiphyList(ids, time))) return;
      // `time` starts at 0x5eed, or 24'301 us, which is not a whole second. A read that succeeded
      // without setting the time is therefore caught here as well.
      if (time.ToInternalValue() % 1'000'000 != 0)
        RC_FAIL(name + " gave the time " + N(time.ToInternalValue()) + " us, not in whole seconds");
      // The time is held by the settings of the IDs, so an empty list has nowhere to take one from
      // and must give the null time.
      if (ids.empty() && !time.IsNull()) RC_FAIL(name + " gave no ID at the time " + N(time.ToTimeT()));
      // With `>=` a match is a neighbour that is equal or smaller, so this one pass finds both a
      // wrong order and a repeated ID.
      if (std::adjacent_find(ids.begin(), ids.end(),
                             [](const Text& a, const Text& b) { return a.str() >= b.str(); }) != ids.end())
        RC_FAIL(name + " gave " + ::testing::PrintToString(std::vector<Text>(ids.begin(), ids.end())) +
                ", not sorted or with an ID twice");
      std::map<Text, Text> found;
      for (const Text& id : ids) found.emplace("hotgif/" + id, Text(N(time.ToTimeT())));
      std::set<Text> all;
      for (const Text& key : settings_.Keys()) {
        if (Starts(key, "hotgif/")) all.insert(key);
      }
      // Joined with the promised keys, this covers both directions: an ID that is promised but not
      // listed is checked as absent, and one that is listed but never promised is checked as
      // present.
      for (const auto& [key, value] : found) all.insert(key);
      for (const Text& key : all) {
        const auto hit = found.find(key);
        const std::optional<Text> shown = hit == found.end() ? std::nullopt : std::optional(hit->second);
        CheckSettingRead(name + " of " + Quoted(key), key, shown,
                         [&](const std::optional<Text>& stored) { return stored == shown; });
      }
      return;
    }
    case M::kPostedOutdatedFiles: {
      // The limit of each session, by its kind; a kind whose limit is below 1 is left out.
      std::map<std::string, int64_t> limitOf;
      for (const auto& [kind, sessions] : call.sessionsByKind) {
        // The bounds are tested before `limits` is indexed, as the drawn kinds include -1.
        // Sessions of a skipped kind get no entry, and an attachment lying in one of them keeps
        // its web file from being outdated.
        if (kind < 0 || kind >= std::ssize(call.limits) || call.limits[kind] < 1) continue;
        for (const Text& session : sessions) limitOf.emplace(S(session), call.limits[kind]);
      }
      auto read = std::make_shared<OutdatedRead>();
      answers_.push_back(read);
      const bool posted = chat()->AsynQueryOutdatedFiles(call.sessionsByKind, call.limits, read.get());
      // When no session has a limit there is nothing to ask for, and the host may refuse. If it
      // posts the query after all, the answer has to be empty.
      if (!posted && limitOf.empty()) return;
      if (!HeardBehindTheQueue(name, posted, *read)) return;
      // What the files are, where each is known: the web files of which every attachment lies in one of the
      // sessions and is older than its limit, each attachment with their number.
      std::map<std::string, std::vector<std::vector<std::string>>> attachments;
      for (const Text& key : records_.Keys()) {
        if (!Starts(key, "file/")) continue;
        const std::optional<std::optional<Text>> known = records_.Known(key);
        // The outer optional says whether the record is settled, the inner one whether it exists.
        // One unsettled file ends the whole check, because it could belong to a web file here and
        // change both whether that is outdated and how many attachments it has.
        if (!known) return;
        if (!*known) continue;
        std::vector<std::string> f = Unpack(**known);
        // Files without a web file ID belong to no group and are never expected in the answer.
        if (!f[kFileWebFile].empty()) attachments[f[kFileWebFile]].push_back(std::move(f));
      }
      std::vector<Text> expected, found;
      for (const auto& [webFile, files] : attachments) {
        // Take a web file with attachments of times 999 and 1'000 in a session with the limit
        // 1'001: both are listed, each with the number 2. A third one of time 1'001, or one in a
        // session without a limit, keeps all three out of the answer.
        const bool outdated = std::ranges::all_of(files, [&](const std::vector<std::string>& f) {
          const auto limit = limitOf.find(f[kFileSession]);
          return limit != limitOf.end() && std::stoll(f[kFileTime]) < limit->second;
        });
        if (!outdated) continue;
        for (const std::vector<std::string>& f : files)
          expected.push_back(
              Pack({webFile, f[kFileType], f[kFileLocalPath], f[kFilePreviewPath], f[kFileMessage],
                    f[kFileDownloaded], f[kFileDownloadedPreview], N(std::ssize(files))}));
      }
      for (const OutdatedFileItem_s& o : *read->rows) found.push_back(OutdatedText(o));
      // Both sides are sorted because the order of the answer is not part of the promise. They
      // stay vectors and not sets, so a row given once too often still shows as a difference.
      std::ranges::sort(expected);
      std::ranges::sort(found);
      if (found != expected)
        RC_FAIL(name + " found " + ::testing::PrintToString(found) + ", the files promised " +
                ::testing::PrintToString(expected));
      return;
    }
  }
}

void ChatHost::CheckAllMedia() {
  // These reads take everything and need no arguments, so the rest of the call stays at its
  // defaults.
  for (const M::Kind kind : {M::kQueryPreviews, M::kQueryAllGifs, M::kQueryBackgrounds, M::kQueryCerts,
                             M::kPostedEmojis, M::kGetHotGifs})
    Media({.kind = kind});
  // The reads that pick: every category, channel and type that a record of the promises has.
  std::set<std::tuple<Text, Text, Text>> categories;
  std::set<std::pair<Text, int64_t>> channels;
  std::set<Text> blockCategories;
  // Collects what to ask for from each value that a record may have, not only from settled ones. A
  // category that an item might still be in is thus queried too, and values that stand for an
  // absent record are passed over.
  for (const Text& key : records_.Keys()) {
    for (const std::optional<Text>& value : records_.Possible(key)) {
      if (!value) continue;
      const std::vector<std::string> f = Unpack(*value);
      // The tuple follows the packed order, root_ns, store_ns, store_tag, and the loop below
      // unpacks it that way before it names the fields. Sets ask for each combination once,
      // however many records share it.
      if (Starts(key, "pstore/")) categories.emplace(Text(f[0]), Text(f[1]), Text(f[2]));
      if (Starts(key, "ttb/")) {
        channels.emplace(Text(f[0]), std::stoll(f[1]));
        blockCategories.insert(Text(f[2]));
      }
    }
  }
  for (const auto& [root, ns, tag] : categories)
    Media({.kind = M::kQueryCategory, .category = {.root_ns = root, .store_tag = tag, .store_ns = ns}});
  // A block query looks at the first block only, and there at channel and type. The `true` beside
  // it is the insert flag, which has no meaning for a query.
  for (const auto& [channel, type] : channels)
    Media({.kind = M::kQueryBlocks, .blocks = {{{.channel = channel, .type = type}, true}}});
  for (const Text& category : blockCategories)
    Media({.kind = M::kQueryBlocksByCategory, .blocks = {{{.category = category}, true}}});
}

}  // namespace qoro_data::test
