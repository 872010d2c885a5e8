// VideoUrl: player addresses of web videos (see VideoUrl.h).
#include "app/editing/VideoUrl.h"

#include <cstring>
#include <initializer_list>

namespace qbx {

namespace {

struct TVideoService {
  // Any of these marks the service (tried in order).
  std::initializer_list<const char*> Markers;
  // The ID is the rest of the text after the first of these that occurs.
  std::initializer_list<const char*> IdAfter;
  // Without any of them, the ID is the text after its last "/".
  bool LastSegmentOtherwise;
  // Characters the ID is cut at, in this order.
  const char* CutAt;
  // The ID ends in ".swf" in place of a final "/".
  bool FinalSlashToSwf;
  // The player address: host, then Path before and Query after the ID.
  const char* Host;
  const char* Path;
  const char* Query;
};

#define QBX_SMOTRI_SKIN "http%3A%2F%2Fpics.smotri.com%2F"

// In the order the services are tried.
const TVideoService kServices[] = {
    {{"youtube.com/"}, {"v=", "embed/"}, false, "&\"", false, "www.youtube.com", "/v/", "&version=3&fs=0"},
    {{"vimeo.com/"}, {"video/"}, true, "&/ ?", false, "vimeo.com", "/moogaloop.swf?clip_id=",
     "&amp;force_embed=1&amp;server=vimeo.com&amp;show_title=1;show_byline=1&amp;show_portrait=1&amp;"
     "color=00adef&amp;fullscreen=0&amp;autoplay=0&amp;loop=0"},
    {{"rutube.ru/"}, {"video/"}, false, "/", false, "video.rutube.ru", "/", ""},
    {{"video.yandex."}, {"lite/", "iframe/"}, false, "", false, "static.video.yandex.ru", "/lite/", ""},
    {{"img.mail.ru/"}, {"movieSrc="}, false, "\" ", false, "img.mail.ru", "/r/video2/player_v2.swf?movieSrc=", ""},
    {{"vkontakte.ru/video", "vk.com/video"}, {"oid="}, false, "\"", false, "vk.com", "/video_ext.php?oid=", ""},
    {{"smotri.com/"}, {"/?id="}, false, "/#\"", false, "pics.smotri.com", "/player.swf?file=",
     "&bufferTime=3&autoStart=false&str_lang=rus&xmlsource=" QBX_SMOTRI_SKIN "cskins%2Fblue%2Fskin_color.xml"
     "&xmldatasource=" QBX_SMOTRI_SKIN "skin_ng.xml"},
    {{"hulu.com/embed"}, {"eid="}, false, "\" ", false, "www.hulu.com", "/embed/", ""},
    {{"mediaservices.myspace.com"}, {"/m="}, false, ",\"", false, "mediaservices.myspace.com",
     "/services/media/embed.aspx/m=", ""},
    {{"youtu.be/"}, {"youtu.be/"}, false, "", false, "www.youtube.com", "/v/", "&version=3&fs=0"},
    {{"metacafe.com/"}, {"watch/", "fplayer/"}, false, "\"", true, "www.metacafe.com", "/fplayer/", ""},
    {{"facebook.com/video"}, {"?v="}, false, "/", false, "www.facebook.com", "/v/", ""},
    {{"d.yimg.com"}, {"player.html"}, false, "\"", false, "d.yimg.com", "/nl/vyc/site/player.html", ""},
    {{"funnyordie.com"}, {"videos/", "embed/"}, false, "\"/", false, "www.funnyordie.com", "/embed/", ""},
};

#undef QBX_SMOTRI_SKIN

char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

bool IsSchemeChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '+' || C == '-' ||
         C == '.';
}

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v'; }

std::string Lower(std::string_view S) {
  std::string out(S);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// The scheme of the address in embed code that holds the marker at At.
std::string EmbeddedScheme(std::string_view Text, size_t At) {
  const size_t sep = At >= 3 ? Text.rfind("://", At - 3) : std::string_view::npos;
  if (sep == std::string_view::npos || sep == 0) return "https://";
  size_t start = sep;
  while (start > 0 && IsSchemeChar(Text[start - 1])) --start;
  if (start == sep) return "https://";
  return Lower(Text.substr(start, sep - start)) + "://";
}

bool IsEmbedCode(std::string_view Text) {
  size_t i = 0;
  while (i < Text.size() && IsBlank(Text[i])) ++i;
  return i < Text.size() && Text[i] == '<';
}

}  // namespace

std::string VideoUrlToPlayerUrl(std::string_view Text) {
  for (const TVideoService& s : kServices) {
    size_t at = std::string_view::npos;
    for (const char* marker : s.Markers) {
      at = Text.find(marker);
      if (at != std::string_view::npos) break;
    }
    if (at == std::string_view::npos) continue;
    std::string_view id;
    bool found = false;
    for (const char* after : s.IdAfter) {
      const size_t p = Text.find(after);
      if (p != std::string_view::npos) {
        id = Text.substr(p + std::strlen(after));
        found = true;
        break;
      }
    }
    if (!found && s.LastSegmentOtherwise) {
      id = Text.substr(Text.rfind('/') + 1);  // the marker holds a "/"
      found = true;
    }
    if (!found) return std::string();
    for (const char* c = s.CutAt; *c; ++c) id = id.substr(0, id.find(*c));
    std::string idText(id);
    if (s.FinalSlashToSwf && !idText.empty() && idText.back() == '/') idText.replace(idText.size() - 1, 1, ".swf");
    std::string scheme;
    if (IsEmbedCode(Text)) {
      scheme = EmbeddedScheme(Text, at);
    } else {
      const size_t colon = Text.find(':');
      if (colon != std::string_view::npos) scheme = Lower(Text.substr(0, colon + 1)) + "//";
    }
    return scheme + s.Host + s.Path + idText + s.Query;
  }
  return std::string();
}

}  // namespace qbx
