/*
 * Parses SDP text into a GstSDPMessage, edits that message in place and writes it back as text.
 * Two passes do the work: the first walks the media sections, finds the payload types of the one
 * encoding wanted for that kind and strips the others; the second walks the BUNDLE groups and
 * copies one pair of ICE credentials over their sections. A refusal comes only from the parse or
 * the first pass, with the reason set and nothing returned. The helpers work through pointers into
 * the message, so it has to outlive both passes.
 */
#include "platform/video/Offer.h"

#include <gst/sdp/sdp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kits::video {

namespace {
// The payload types of a media section whose rtpmap names this encoding.
std::vector<std::string> formatsOf(const GstSDPMedia* media, const std::string& encoding) {
    std::vector<std::string> found;
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, i);
        if (!attribute->key || std::strcmp(attribute->key, "rtpmap") != 0 || !attribute->value) continue;
        const std::string value = attribute->value;
        const auto space = value.find(' ');
        if (space == std::string::npos) continue;
        // The name lies between the first space and the slash after it: in "96 VP8/90000" the
        // space is at 2 and the slash at 6, so three characters from 3 give VP8, and 96 is the
        // payload type. With no slash the name runs to the end of the value.
        const std::string name = value.substr(space + 1, value.find('/', space) - space - 1);
        if (g_ascii_strcasecmp(name.c_str(), encoding.c_str()) == 0) found.push_back(value.substr(0, space));
    }
    return found;
}

// Keeps only these payload types in a media section, with their attributes.
void keepFormats(GstSDPMedia* media, const std::vector<std::string>& kept) {
    auto isKept = [&](const std::string& format) { return std::find(kept.begin(), kept.end(), format) != kept.end(); };
    // Both loops run from the end because a removal moves later entries down by one: going forward
    // would skip the entry that slides into the freed index.
    for (guint i = gst_sdp_media_formats_len(media); i-- > 0;)
        if (!isKept(gst_sdp_media_get_format(media, i))) gst_sdp_media_remove_format(media, i);
    for (guint i = gst_sdp_media_attributes_len(media); i-- > 0;) {
        const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, i);
        if (!attribute->key || !attribute->value) continue;
        const std::string key = attribute->key;
        if (key != "rtpmap" && key != "fmtp" && key != "rtcp-fb") continue;
        const std::string value = attribute->value;
        const std::string format = value.substr(0, value.find(' '));
        // An rtcp-fb line may name * for all payload types, so it stays. With only 96 kept, an
        // fmtp for 97 goes, or it would describe a format the section no longer lists.
        if (format != "*" && !isKept(format)) gst_sdp_media_remove_attribute(media, i);
    }
}

// ICE credentials may stand once at session level; a section's own value goes before that one. The
// pointer belongs to the message and is null when neither level has the key.
const char* mediaAttribute(const GstSDPMessage* sdp, const GstSDPMedia* media, const char* key) {
    const char* value = gst_sdp_media_get_attribute_val(media, key);
    return value ? value : gst_sdp_message_get_attribute_val(sdp, key);
}

// Removing the old entries before adding leaves exactly one with this key. The value must not
// point into this section's attributes, since removal frees them.
void setMediaAttribute(GstSDPMedia* media, const char* key, const char* value) {
    for (guint i = gst_sdp_media_attributes_len(media); i-- > 0;) {
        const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, i);
        if (attribute->key && std::strcmp(attribute->key, key) == 0) gst_sdp_media_remove_attribute(media, i);
    }
    gst_sdp_media_add_attribute(media, key, value);
}
}  // namespace

std::optional<std::string> playableOffer(const std::string& text, std::string& reason) {
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text(text.c_str(), &sdp) != GST_SDP_OK || !sdp) {
        reason = "the offer is not a session description";
        return std::nullopt;
    }
    // Frees the message on each return below, refusals included.
    std::unique_ptr<GstSDPMessage, decltype(&gst_sdp_message_free)> owned(sdp, gst_sdp_message_free);
    if (gst_sdp_message_medias_len(sdp) == 0) {
        reason = "the offer holds no media";
        return std::nullopt;
    }
    // What the pipelines decode: VP8 pictures and Opus sound (padAdded).
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        // The getter returns a const pointer into the message made above, which this function
        // owns, so the section can be edited in place.
        auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, i));
        const std::string kind = gst_sdp_media_get_media(media) ? gst_sdp_media_get_media(media) : "";
        const char* encoding = kind == "video" ? "vp8" : kind == "audio" ? "opus" : nullptr;
        if (!encoding) {
            reason = "the offer's media section " + std::to_string(i) + " is neither video nor audio";
            return std::nullopt;
        }
        const auto kept = formatsOf(media, encoding);
        if (kept.empty()) {
            reason = "the offer's " + kind + " (media section " + std::to_string(i) + ") is not in " +
                     (kind == "video" ? "VP8" : "Opus");
            return std::nullopt;
        }
        keepFormats(media, kept);
    }
    // A bundle goes over the transport of its first section, whatever credentials the others carry; webrtcbin takes
    // a bundle only when they all carry the same.
    for (guint g = 0; g < gst_sdp_message_attributes_len(sdp); ++g) {
        const GstSDPAttribute* attribute = gst_sdp_message_get_attribute(sdp, g);
        if (!attribute->key || std::strcmp(attribute->key, "group") != 0 || !attribute->value) continue;
        gchar** mids = g_strsplit(attribute->value, " ", -1);
        if (!mids[0] || std::strcmp(mids[0], "BUNDLE") != 0 || !mids[1]) {
            g_strfreev(mids);
            continue;
        }
        std::string ufrag, pwd;
        for (gchar** mid = mids + 1; *mid; ++mid) {
            for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
                auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, i));
                const char* id = gst_sdp_media_get_attribute_val(media, "mid");
                if (!id || std::strcmp(id, *mid) != 0) continue;
                const char* thisUfrag = mediaAttribute(sdp, media, "ice-ufrag");
                const char* thisPwd = mediaAttribute(sdp, media, "ice-pwd");
                // An empty ufrag means no pair is held yet. Sections come in the order of the
                // group's mids, and the first with both values supplies the pair: "BUNDLE 0 1"
                // with ufrag a on section 0 and b on section 1 ends with a on both. The strings
                // are copies, so they outlive the attributes replaced below.
                if (ufrag.empty() && thisUfrag && thisPwd) {
                    ufrag = thisUfrag;
                    pwd = thisPwd;
                } else if (!ufrag.empty()) {
                    setMediaAttribute(media, "ice-ufrag", ufrag.c_str());
                    setMediaAttribute(media, "ice-pwd", pwd.c_str());
                }
            }
        }
        g_strfreev(mids);
    }
    gchar* written = gst_sdp_message_as_text(sdp);
    std::string out = written ? written : "";
    g_free(written);
    return out;
}

}  // namespace kits::video
