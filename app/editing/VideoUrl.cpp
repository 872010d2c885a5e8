// VideoUrl: player addresses of web videos (see VideoUrl.h).
#include "app/editing/VideoUrl.h"

#include <QStringList>

#include <initializer_list>

namespace qbx {

namespace {

struct TVideoService {
  // Any of these marks the service (tried in order).
  std::initializer_list<const char*> Markers;
  // The ID is the rest of the text after the first of these that occurs;
  // Rest takes the text after the last "/" when none occurs.
  std::initializer_list<const char*> IdAfter;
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

bool IsSchemeChar(QChar C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'+' ||
         C == u'-' || C == u'.';
}

// The scheme of the address in embed code that holds the marker at At.
QString EmbeddedScheme(const QString& Text, qsizetype At) {
  const qsizetype sep = Text.lastIndexOf(QStringLiteral("://"), At);
  if (sep <= 0) return QStringLiteral("https://");
  qsizetype start = sep;
  while (start > 0 && IsSchemeChar(Text[start - 1])) --start;
  if (start == sep) return QStringLiteral("https://");
  return Text.mid(start, sep - start).toLower() + QStringLiteral("://");
}

}  // namespace

QString VideoUrlToPlayerUrl(const QString& Text) {
  for (const TVideoService& s : kServices) {
    qsizetype at = -1;
    for (const char* marker : s.Markers) {
      at = Text.indexOf(QLatin1String(marker));
      if (at >= 0) break;
    }
    if (at < 0) continue;
    QString id;
    bool found = false;
    for (const char* after : s.IdAfter) {
      const qsizetype p = Text.indexOf(QLatin1String(after));
      if (p >= 0) {
        id = Text.mid(p + static_cast<qsizetype>(qstrlen(after)));
        found = true;
        break;
      }
    }
    if (!found && s.LastSegmentOtherwise) {
      id = Text.mid(Text.lastIndexOf(u'/') + 1);
      found = true;
    }
    if (!found) return QString();
    for (const char* c = s.CutAt; *c; ++c) {
      const qsizetype p = id.indexOf(QLatin1Char(*c));
      if (p >= 0) id.truncate(p);
    }
    if (s.FinalSlashToSwf && id.endsWith(u'/')) id = id.chopped(1) + QStringLiteral(".swf");
    QString scheme;
    if (Text.trimmed().startsWith(u'<')) {
      scheme = EmbeddedScheme(Text, at);
    } else {
      const qsizetype colon = Text.indexOf(u':');
      if (colon >= 0) scheme = Text.left(colon + 1).toLower() + QStringLiteral("//");
    }
    return scheme + QLatin1String(s.Host) + QLatin1String(s.Path) + id + QLatin1String(s.Query);
  }
  return QString();
}

}  // namespace qbx
