// Tests of the player addresses of web videos: each service from its page
// address and from its embed code, the ID rules (alternatives, cuts, the
// last path segment, the final "/" of Metacafe), the order in which the
// services are tried, the scheme, and the texts that give nothing.
#include "app/editing/VideoUrl.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

struct TVideoCase {
  const char* Name;
  const char* Text;
  const char* Player;
};

const char* const kVimeoQuery =
    "&amp;force_embed=1&amp;server=vimeo.com&amp;show_title=1;show_byline=1&amp;show_portrait=1&amp;"
    "color=00adef&amp;fullscreen=0&amp;autoplay=0&amp;loop=0";

class VideoUrlTest : public ::testing::TestWithParam<TVideoCase> {};

TEST_P(VideoUrlTest, GivesThePlayerAddress) {
  const TVideoCase& c = GetParam();
  EXPECT_EQ(VideoUrlToPlayerUrl(c.Text), c.Player) << c.Text;
}

const TVideoCase kCases[] = {
    // YouTube: after "v=", else "embed/"; cut at "&", then the double quote.
    {"YouTubeWatch", "http://www.youtube.com/watch?v=dQw4w9&feature=related",
     "http://www.youtube.com/v/dQw4w9&version=3&fs=0"},
    {"YouTubeEmbed", "<iframe src=\"https://www.youtube.com/embed/dQw4w9\" frameborder=\"0\"></iframe>",
     "https://www.youtube.com/v/dQw4w9&version=3&fs=0"},
    {"YouTubeUpperScheme", "HTTPS://youtube.com/watch?v=abc", "https://www.youtube.com/v/abc&version=3&fs=0"},
    {"YouTubeNoId", "http://www.youtube.com/user/someone", ""},
    {"YouTubeNoScheme", "www.youtube.com/watch?v=abc", "www.youtube.com/v/abc&version=3&fs=0"},
    // YouTube's short links give what the long form gives.
    {"YouTubeShort", "http://youtu.be/dQw4w9", "http://www.youtube.com/v/dQw4w9&version=3&fs=0"},
    // Vimeo: after "video/", else the last path segment; cut at & / blank ?.
    {"VimeoPage", "http://vimeo.com/123456", nullptr},
    {"VimeoLastSegmentCut", "https://vimeo.com/channels/staff/98765?autoplay=1", nullptr},
    {"VimeoEmbed", "<iframe src=\"http://player.vimeo.com/video/555/x?title=0\"></iframe>", nullptr},
    // RuTube: after "video/" (required), cut at "/".
    {"RuTube", "http://rutube.ru/video/abc123/?ref=top", "http://video.rutube.ru/abc123"},
    {"RuTubeNoId", "http://rutube.ru/list/", ""},
    // Yandex Video: after "lite/", else "iframe/"; no cut.
    {"YandexLite", "http://video.yandex.ru/lite/user/7/", "http://static.video.yandex.ru/lite/user/7/"},
    {"YandexIframe", "http://video.yandex.ua/iframe/user/8", "http://static.video.yandex.ru/lite/user/8"},
    {"YandexNoId", "http://video.yandex.ru/users/someone", ""},
    // Mail video: after "movieSrc=" (required), cut at the double quote, blank.
    {"MailVideo", "<embed src=\"http://img.mail.ru/r/video2/player_v2.swf?movieSrc=mail/u/1/2\" width=\"626\">",
     "http://img.mail.ru/r/video2/player_v2.swf?movieSrc=mail/u/1/2"},
    {"MailVideoNoId", "http://img.mail.ru/r/video2/", ""},
    // VKontakte: either host; after "oid=" (required), cut at the double quote.
    {"VKontakteOld", "<iframe src=\"http://vkontakte.ru/video_ext.php?oid=1&id=2&hash=3\"></iframe>",
     "http://vk.com/video_ext.php?oid=1&id=2&hash=3"},
    {"VKontakteNew", "https://vk.com/video_ext.php?oid=-5&id=6", "https://vk.com/video_ext.php?oid=-5&id=6"},
    {"VKontakteNoId", "https://vk.com/video12_34", ""},
    // Smotri: after "/?id=" (required), cut at "/", "#", the double quote.
    {"Smotri", "http://smotri.com/video/view/?id=v1234#comments",
     "http://pics.smotri.com/player.swf?file=v1234&bufferTime=3&autoStart=false&str_lang=rus&xmlsource="
     "http%3A%2F%2Fpics.smotri.com%2Fcskins%2Fblue%2Fskin_color.xml&xmldatasource="
     "http%3A%2F%2Fpics.smotri.com%2Fskin_ng.xml"},
    {"SmotriNoId", "http://smotri.com/video/list/", ""},
    // Hulu: after "eid=" (required), cut at the double quote, blank.
    {"Hulu", "<iframe src=\"http://www.hulu.com/embed.html?eid=zk9 x\"></iframe>", "http://www.hulu.com/embed/zk9"},
    {"HuluNoId", "http://www.hulu.com/embed.html", ""},
    // Myspace: after "/m=" (required), cut at ",", the double quote.
    {"Myspace", "<object><param value=\"http://mediaservices.myspace.com/services/media/embed.aspx/m=42,t=1\">",
     "http://mediaservices.myspace.com/services/media/embed.aspx/m=42"},
    {"MyspaceNoId", "http://mediaservices.myspace.com/services/", ""},
    // Metacafe: after "watch/", else "fplayer/"; a final "/" becomes ".swf".
    {"MetacafeWatch", "http://www.metacafe.com/watch/123/some_title/",
     "http://www.metacafe.com/fplayer/123/some_title.swf"},
    {"MetacafeEmbed", "<embed src=\"http://www.metacafe.com/fplayer/9/t.swf\" width=\"440\">",
     "http://www.metacafe.com/fplayer/9/t.swf"},
    {"MetacafeNoId", "http://www.metacafe.com/channels/", ""},
    // Facebook: after "?v=" (required), cut at "/".
    {"Facebook", "http://www.facebook.com/video/video.php?v=10150/x", "http://www.facebook.com/v/10150"},
    {"FacebookNoId", "http://www.facebook.com/videos/", ""},
    // Yahoo video: after "player.html" (required), cut at the double quote.
    {"Yahoo", "<embed src=\"http://d.yimg.com/nl/vyc/site/player.html#vid=123\">",
     "http://d.yimg.com/nl/vyc/site/player.html#vid=123"},
    {"YahooNoId", "http://d.yimg.com/nl/", ""},
    // Funny or Die: after "videos/", else "embed/"; cut at the double quote, "/".
    {"FunnyOrDieVideos", "http://www.funnyordie.com/videos/5f1e/title", "http://www.funnyordie.com/embed/5f1e"},
    {"FunnyOrDieEmbed", "<iframe src=\"http://www.funnyordie.com/embed/ab12\" width=\"640\">",
     "http://www.funnyordie.com/embed/ab12"},
    {"FunnyOrDieNoId", "http://www.funnyordie.com/", ""},
    // The first service whose marker occurs decides, even without an ID.
    {"FirstServiceDecides", "http://www.youtube.com/channel http://vimeo.com/1", ""},
    // Markers are matched in their exact letter case.
    {"MarkerCase", "http://www.YouTube.com/watch?v=abc", ""},
    {"Unknown", "http://example.org/watch?v=abc", ""},
    {"Empty", "", ""},
};

// The Vimeo cases' player addresses hold the long query: built here.
std::vector<TVideoCase> Cases() {
  static const std::string page = std::string("http://vimeo.com/moogaloop.swf?clip_id=123456") + kVimeoQuery;
  static const std::string segment = std::string("https://vimeo.com/moogaloop.swf?clip_id=98765") + kVimeoQuery;
  static const std::string embed = std::string("http://vimeo.com/moogaloop.swf?clip_id=555") + kVimeoQuery;
  std::vector<TVideoCase> out(std::begin(kCases), std::end(kCases));
  for (TVideoCase& c : out) {
    const std::string name = c.Name;
    if (name == "VimeoPage") c.Player = page.c_str();
    if (name == "VimeoLastSegmentCut") c.Player = segment.c_str();
    if (name == "VimeoEmbed") c.Player = embed.c_str();
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Services, VideoUrlTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TVideoCase>& I) { return std::string(I.param.Name); });

TEST(VideoUrl, EmbedCodeTakesTheSchemeOfItsAddress) {
  // Protocol-relative embed code gets the secure scheme.
  EXPECT_EQ(VideoUrlToPlayerUrl("<iframe src=\"//www.youtube.com/embed/q1\"></iframe>"),
            "https://www.youtube.com/v/q1&version=3&fs=0");
  EXPECT_EQ(VideoUrlToPlayerUrl("  <iframe src=\"HTTP://youtube.com/embed/q2\">"),
            "http://www.youtube.com/v/q2&version=3&fs=0");
}

}  // namespace
}  // namespace qbx
