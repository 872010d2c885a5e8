// Fuzz target: the player address of a web video from any text, as pasted
// into the video dialog. The result is empty or a player address on one of
// the services' hosts, no longer than the text allows.
//
// Input layout: the text's bytes.
#include <string>

#include "FuzzTarget.h"
#include "app/editing/VideoUrl.h"

using qbxfuzz::Bytes;
using qbxfuzz::Check;

QBX_FUZZ_TARGET() {
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  const std::string player = qbx::VideoUrlToPlayerUrl(text);
  if (player.empty()) return 0;
  // The scheme and the ID come from the text; host, path and query are fixed.
  Check(player.size() <= 2 * Size + 512, "the player address is bounded by the text");
  Check(player.find(".com/") != std::string::npos || player.find(".ru/") != std::string::npos,
        "the player address names a service's host");
  Check(qbx::VideoUrlToPlayerUrl(text) == player, "the same text gives the same address");
  return 0;
}

QBX_FUZZ_SEEDS(video_url) {
  int n = 0;
  for (const char* t :
       {"http://www.youtube.com/watch?v=dQw4w9&feature=related", "http://youtu.be/dQw4w9",
        "<iframe src=\"https://www.youtube.com/embed/dQw4w9\" frameborder=\"0\"></iframe>",
        "https://vimeo.com/channels/staff/98765?autoplay=1", "http://rutube.ru/video/abc123/?ref=top",
        "http://video.yandex.ru/lite/user/7/",
        "<embed src=\"http://img.mail.ru/r/video2/player_v2.swf?movieSrc=mail/u/1/2\" width=\"626\">",
        "<iframe src=\"http://vkontakte.ru/video_ext.php?oid=1&id=2&hash=3\"></iframe>",
        "http://smotri.com/video/view/?id=v1234#comments", "<iframe src=\"http://www.hulu.com/embed.html?eid=zk9\">",
        "http://mediaservices.myspace.com/services/media/embed.aspx/m=42,t=1",
        "http://www.metacafe.com/watch/123/some_title/", "http://www.facebook.com/video/video.php?v=10150/x",
        "<embed src=\"http://d.yimg.com/nl/vyc/site/player.html#vid=123\">",
        "http://www.funnyordie.com/videos/5f1e/title", "<iframe src=\"//www.youtube.com/embed/q1\">",
        "http://example.org/watch?v=abc"}) {
    Seeds.Add("text-" + std::to_string(++n), Bytes(t, t + std::string_view(t).size()));
  }
}
