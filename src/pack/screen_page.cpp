/*
 * Writes the HTML page as text appended to one string. The calls have to come in order:
 * AppendPageStart once, AppendPageScreen for each screen, AppendPageEnd once. The start already
 * holds the colour rules and glyph symbols, so its ScreenArt must have been given the screens
 * before anything is written. The script at the end finds its elements by the ids and the class
 * "shot" that the other functions write, so those names have to change together. Without script
 * the page shows its screens one under the other.
 */
#include "pack/screen_page.h"

namespace tvx::pack {

namespace {

// The buttons stay hidden until the script adds the class js, and one screen at a time applies
// only under the class step. The print rules come last because they win over equally specific
// rules only by order; that is how the body.step selector shows every screen on paper. Hiding nav
// there needs !important, since "body.js nav" is more specific. The text goes out unescaped, and a
// closing parenthesis followed by a double quote would end the raw string.
constexpr std::string_view kPageStyle = R"(body{margin:0;background:#202124;color:#e8eaed;font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
header{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;align-items:center;gap:.4em 1.2em;padding:.5em 1em;background:#303134;border-bottom:1px solid #3c4043}
h1{font-size:1.05em;margin:0;font-weight:600}
nav{display:none;align-items:center;gap:.4em}
body.js nav{display:flex}
button{font:inherit;color:inherit;background:#3c4043;border:1px solid #5f6368;border-radius:4px;padding:.1em .7em;cursor:pointer}
.hint{margin:0;color:#9aa0a6;font-size:.9em}
.fault{margin:0;padding:.6em 1em;background:#5c1f1f;color:#fff}
.shot{display:flex;flex-wrap:wrap;align-items:flex-start;gap:1em 1.5em;padding:1em;border-bottom:1px solid #3c4043;content-visibility:auto;contain-intrinsic-size:auto 480px}
.shot>svg{display:block;flex:none;width:min(100%,1080px);height:auto;box-shadow:0 0 0 1px #5f6368}
.about{min-width:14em;max-width:26em}
.about h2{margin:0 0 .5em;font-size:1em}
.about p{margin:.3em 0}
kbd{font-family:ui-monospace,"DejaVu Sans Mono",monospace;background:#3c4043;border:1px solid #5f6368;border-bottom-width:2px;border-radius:4px;padding:0 .35em}
.out,.none{color:#f28b82}
body.step .shot{display:none;border:0}
body.step .shot.current{display:flex}
body:not(.step) .shot.current{background:#2a2b2e}
@media print{
body{background:#fff;color:#000}
header{position:static;background:none;border:0}
nav,.hint{display:none!important}
.shot,body.step .shot{display:flex;content-visibility:visible;break-inside:avoid;border:0;background:none}
.shot>svg{box-shadow:none}
.cursor{animation:none}
kbd{background:none;border-color:#888}
.out,.none{color:#000}
}
)";

// at is the 0-based current screen, and show clamps it, so stepping past either end stays there.
// The page opens in the one-at-a-time view, at the screen named by the address fragment if there
// is one: "#s3" gives at = 2. Key presses with Alt, Ctrl or Meta are left to the browser, and
// preventDefault runs only for keys the page uses. The text goes unescaped into a script element,
// so it must not contain a closing script tag.
constexpr std::string_view kPageScript = R"((function(){
var shots=document.getElementsByClassName('shot'),n=shots.length,at=0,b=document.body;
b.classList.add('js');
if(!n)return;
var pos=document.getElementById('at'),all=document.getElementById('all');
function stepping(){return b.classList.contains('step');}
function show(i){
  shots[at].classList.remove('current');
  at=Math.max(0,Math.min(n-1,i));
  shots[at].classList.add('current');
  pos.textContent=(at+1)+' / '+n;
  if(!stepping())shots[at].scrollIntoView({block:'nearest'});
}
function view(step){
  b.classList.toggle('step',step);
  all.textContent=step?'All screens':'One at a time';
  show(at);
  if(step)window.scrollTo(0,0);else shots[at].scrollIntoView();
}
function hashIndex(){
  var e=location.hash&&document.getElementById(location.hash.slice(1));
  for(var k=0;e&&k<n;k++)if(shots[k]===e)return k;
  return -1;
}
if(hashIndex()>=0)at=hashIndex();
shots[at].classList.add('current');
view(true);
window.addEventListener('hashchange',function(){var h=hashIndex();if(h>=0)show(h);});
document.getElementById('prev').onclick=function(){show(at-1);};
document.getElementById('next').onclick=function(){show(at+1);};
all.onclick=function(){view(!stepping());};
document.addEventListener('click',function(e){
  var s=e.target.closest&&e.target.closest('.shot');
  if(s&&!stepping()){for(var k=0;k<n;k++)if(shots[k]===s)show(k);}
});
document.addEventListener('keydown',function(e){
  if(e.altKey||e.ctrlKey||e.metaKey)return;
  var k=e.key;
  if(k==='ArrowRight')show(at+1);
  else if(k==='ArrowLeft')show(at-1);
  else if(k==='Home')show(0);
  else if(k==='End')show(n-1);
  else if(k==='a'||k==='A')view(!stepping());
  else return;
  e.preventDefault();
});
})();
)";

const char* KindName(display::DumpKind kind) { return kind == display::DumpKind::kKey ? "key" : "exit"; }

// Escaped because a key can itself be a character such as < or &.
void AppendKbd(std::string& out, std::string_view key) {
  out += "<kbd>";
  AppendEscaped(out, key);
  out += "</kbd>";
}

void AppendKeyNote(std::string& out, const KeyNote& k) {
  switch (k.kind) {
    case KeyNote::Kind::kNone:
      // Returns before the dropped keys too, so a screen without a key note gets no text at all.
      return;
    case KeyNote::Kind::kPressed:
      out += "<p class=\"key\">Then pressed: ";
      AppendKbd(out, k.key);
      // The tilde stays in the key as shown; this only adds what it means.
      if (!k.key.empty() && k.key[0] == '~') out += " (typed ahead)";
      out += "</p>\n";
      break;
    case KeyNote::Kind::kOutOfKeys:
      out += "<p class=\"key out\">Out of keys: the run stopped here with exit status 124.</p>\n";
      break;
    case KeyNote::Kind::kNoneLeft:
      out += "<p class=\"key none\">The key script has no key left for this wait.</p>\n";
      break;
  }
  if (k.droppedCount == 0) return;
  out += "<p class=\"dropped\">Typed ahead and dropped before the wait: ";
  for (size_t i = 0; i < k.dropped.size(); ++i) {
    if (i) out += ' ';
    AppendKbd(out, k.dropped[i]);
  }
  // dropped may hold just the first few: 3 listed of a droppedCount of 10 gives "and 7 more". The
  // comparison also keeps the unsigned subtraction from wrapping.
  if (k.droppedCount > k.dropped.size())
    out += " and " + std::to_string(k.droppedCount - k.dropped.size()) + " more";
  out += "</p>\n";
}

}  // namespace

// screen must be set, as it is read without a check. A caption reads "Run 2, screen 5 (key)" or,
// without the run, "Screen 5 (key)".
std::string ScreenCaption(const PageScreen& p) {
  std::string caption = p.showRun ? "Run " + std::to_string(p.run) + ", screen " : "Screen ";
  caption += std::to_string(p.screen->number);
  caption += " (";
  caption += KindName(p.screen->kind);
  caption += ')';
  return caption;
}

void AppendPageStart(std::string& out, std::string_view title, const ScreenArt& art, int screens,
                     std::string_view fault) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>";
  AppendEscaped(out, title);
  out += "</title>\n<style>\n";
  out += kPageStyle;
  AppendScreenStyle(out, art);
  // One hidden drawing holds the symbols and patterns for the whole page, and the screens refer to
  // them by id. Zero size and absolute position keep it from taking up room.
  out += "</style>\n</head>\n<body>\n"
         "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\" focusable=\"false\"><defs>\n";
  AppendScreenDefinitions(out, art);
  out += "</defs></svg>\n<header>\n<h1>";
  AppendEscaped(out, title);
  out += "</h1>\n<span class=\"count\">";
  out += std::to_string(screens);
  out += screens == 1 ? " screen" : " screens";
  out += "</span>\n<nav><button id=\"prev\" title=\"Previous screen (Left)\">&#8592;</button>"
         "<span id=\"at\"></span><button id=\"next\" title=\"Next screen (Right)\">&#8594;</button>"
         "<button id=\"all\" title=\"All screens or one at a time (A)\">All screens</button></nav>\n"
         "<p class=\"hint\">Left and Right step through the screens, Home and End go to the first and the last, "
         "A shows all of them or one at a time.</p>\n</header>\n";
  if (!fault.empty()) {
    out += "<p class=\"fault\">";
    AppendEscaped(out, fault);
    out += "</p>\n";
  }
  out += "<main>\n";
}

void AppendPageScreen(std::string& out, const PageScreen& p) {
  const LoggedScreen& s = *p.screen;
  const std::string caption = ScreenCaption(p);
  // The id uses the place on the page, not the logged number: numbers start again with each run
  // and would give duplicate ids. The number goes into data-number instead.
  out += "<section class=\"shot\" id=\"s";
  out += std::to_string(p.index);
  out += "\" data-run=\"";
  out += std::to_string(p.run);
  out += "\" data-number=\"";
  out += std::to_string(s.number);
  out += "\" data-kind=\"";
  out += KindName(s.kind);
  out += "\">\n";
  AppendScreenSvg(out, s, caption);
  out += "\n<div class=\"about\">\n<h2>";
  // The caption is used twice, here and as the label of the picture, and is escaped at each place.
  AppendEscaped(out, caption);
  out += "</h2>\n";
  AppendKeyNote(out, p.key);
  out += "<p class=\"cursor\">Cursor at column ";
  out += std::to_string(s.cursorColumn);
  out += ", row ";
  out += std::to_string(s.cursorRow);
  out += s.cursorVisible ? ", visible.</p>\n" : ", hidden.</p>\n";
  out += "</div>\n</section>\n";
}

// The script stands after the last section because it runs as soon as it is read and collects the
// screens and buttons at that moment.
void AppendPageEnd(std::string& out) {
  out += "</main>\n<script>\n";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
}

}  // namespace tvx::pack
