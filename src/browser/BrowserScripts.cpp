/*
 * Builds the JavaScript that reads and works a web page; running it is up to the caller. The
 * snapshot script marks elements with data-didid-ref, and click, type and the fills find them
 * again by it, so a ref is usable only after a snapshot. The fills mark the inputs they set with
 * data-didid-secret, which makes the snapshot leave out their values, and fillLogin keeps its
 * passwords in window.__dididFilled for filledSecretShown and hideFilled. A script that refuses
 * returns text starting with "ERR:".
 */
#include "browser/BrowserScripts.h"

#include <nlohmann/json.hpp>

namespace didid::BrowserScripts {

namespace {

// Shared by the click, type and sign-in scripts.
constexpr std::string_view helpers = R"JS(
function __clean(s){return (typeof s==="string"?s:"").replace(/\s+/g," ").trim();}
function __find(r){return document.querySelector("[data-didid-ref=\""+CSS.escape(r)+"\"]");}
function __highlight(el){el.style.outline="2px solid #7c83ff";el.style.outlineOffset="2px";
 setTimeout(function(){el.style.outline="";el.style.outlineOffset="";},900);}
function __secret(el){return el.type==="password"||(el.dataset&&el.dataset.dididSecret==="1");}
function __missing(r){return "ERR:No element "+r.replace(/'/g,"")+". Take a new browser_snapshot; refs change when the page changes.";}
function __submitForm(f){if(f.requestSubmit)f.requestSubmit();else f.submit();}
)JS";

// Runs without the shared helpers, so it has its own clean and secret. An element keeps its ref
// across snapshots, and new ones count on from window.__dididRef: with 12 stored, the next new
// element is e13. A text element that holds a control is skipped, as the control gets its own
// line, and repeated text is listed once. LIMIT is tested before an element is added, so the list
// can pass 9000 characters by its last entry.
constexpr std::string_view snapshotBody = R"JS((function(){
var LIMIT=9000;
var INTER=["a[href]","button","input","select","textarea","summary","[role=button]","[role=link]","[role=tab]",
 "[role=menuitem]","[role=checkbox]","[role=radio]","[role=switch]","[role=option]","[role=combobox]",
 "[contenteditable=\"\"]","[contenteditable=true]"].join(",");
var TEXT="h1,h2,h3,h4,p,li,td,th,label,dt,dd,blockquote,figcaption,pre";
function clean(s){return (typeof s==="string"?s:"").replace(/\s+/g," ").trim();}
function visible(el){var r=el.getBoundingClientRect();if(r.width<1||r.height<1)return false;
 var cs=getComputedStyle(el);return cs.visibility!=="hidden"&&cs.display!=="none"&&cs.opacity!=="0";}
function secret(el){return el.type==="password"||el.dataset.dididSecret==="1";}
function kind(el){var role=el.getAttribute("role");if(role!==null)return role;var tag=el.tagName.toLowerCase();
 if(tag==="a")return "link";
 if(tag==="input"){var t=(el.getAttribute("type")||"text").toLowerCase();
  if(t==="checkbox"||t==="radio")return t;if(t==="submit"||t==="button"||t==="reset")return "button";
  if(t==="text")return "textbox";return t+" field";}
 if(tag==="textarea"||el.isContentEditable)return "textbox";
 if(tag==="select")return "select";
 return tag;}
function name(el){var label=el.labels&&el.labels.length?el.labels[0].innerText:"";
 var c=[el.getAttribute("aria-label"),el.getAttribute("title"),el.innerText,secret(el)?"":el.value,
  el.getAttribute("placeholder"),el.getAttribute("alt"),label];
 for(var i=0;i<c.length;i++){var s=clean(c[i]);if(s)return s.slice(0,90);}return "";}
function line(el,ref){var tag=el.tagName.toLowerCase();var s="["+ref+"] "+kind(el)+" \""+name(el)+"\"";
 if(tag==="a"){var h=el.getAttribute("href");if(h&&h.indexOf("javascript")!==0)s+=" \u2192 "+h.slice(0,80);}
 if((tag==="input"||tag==="textarea")&&["checkbox","radio","submit","button"].indexOf(el.type)<0){
  if(secret(el))s+=el.value?" (filled)":" (empty)";else s+=" value=\""+clean(el.value).slice(0,60)+"\"";}
 if(tag==="input"&&(el.type==="checkbox"||el.type==="radio")&&el.checked)s+=" (checked)";
 if(tag==="select"){var o=[];for(var i=0;i<el.options.length&&i<12;i++){var op=el.options[i];
  o.push((op.selected?"*":"")+clean(op.text));}s+=" options: "+o.join(" | ");}
 if(el.disabled===true)s+=" (disabled)";
 return s;}
var lines=[],size=0,seen=Object.create(null),n=Number(window.__dididRef)||0,body=document.body;
if(body){var all=body.querySelectorAll(INTER+","+TEXT);
 for(var i=0;i<all.length;i++){var el=all[i];
  if(size>LIMIT){lines.push("\u2026 (page continues; scroll or narrow down)");break;}
  if(!visible(el))continue;
  if(el.matches(INTER)){var ref=el.dataset.dididRef;if(!ref){n++;ref="e"+n;el.dataset.dididRef=ref;}
   var l=line(el,ref);lines.push(l);size+=l.length+1;continue;}
  if(el.querySelector(INTER))continue;
  var tx=clean(el.innerText).slice(0,240);if(!tx||seen[tx])continue;seen[tx]=true;
  var m=/^H([1-4])$/.exec(el.tagName);if(m)tx="#".repeat(Number(m[1]))+" "+tx;
  lines.push(tx);size+=tx.length+1;}}
window.__dididRef=n;
return "Page: "+document.title+"\nURL: "+location.href+"\nScrolled "+Math.round(window.scrollY)+"px of "+
 Math.round(document.documentElement.scrollHeight)+"px (viewport "+window.innerHeight+"px)\n\n"+lines.join("\n");
})())JS";

// The sign-in helpers: the page check, candidate inputs, setting and submitting.
constexpr std::string_view signInHelpers = R"JS(
function __byRef(r){if(!r)return null;return __find(r);}
function __vis(el){var b=el.getBoundingClientRect();if(b.width<1||b.height<1)return false;
 var cs=getComputedStyle(el);return cs.visibility!=="hidden"&&cs.display!=="none";}
function __cands(){return Array.prototype.filter.call(document.querySelectorAll("input"),
 function(i){return __vis(i)&&!i.disabled&&!i.readOnly;});}
function __desc(i){return [i.getAttribute("name"),i.id,i.getAttribute("autocomplete"),i.getAttribute("placeholder"),
 i.getAttribute("aria-label")].join(" ");}
function __remember(v){if(v)(window.__dididFilled=window.__dididFilled||[]).push(v);}
function __set(i,v){i.focus();Object.getOwnPropertyDescriptor(HTMLInputElement.prototype,"value").set.call(i,v);
 i.dispatchEvent(new Event("input",{bubbles:true}));i.dispatchEvent(new Event("change",{bubbles:true}));
 i.dataset.dididSecret="1";__highlight(i);}
function __blabel(b){return (b.innerText||b.value||b.getAttribute("aria-label")||"").trim();}
var __NAMED=/^(sign ?in|log ?in|continue|next|verify|submit|done)\b/i,__WITH=/\bwith\b/i;
function __pick(scope){var bs=Array.prototype.filter.call(scope.querySelectorAll("button,input[type=submit],[role=button]"),__vis);
 for(var i=0;i<bs.length;i++){var l=__blabel(bs[i]);if(__NAMED.test(l)&&!__WITH.test(l))return bs[i];}
 for(var j=0;j<bs.length;j++){if(bs[j].type==="submit"&&!__WITH.test(__blabel(bs[j])))return bs[j];}
 return null;}
function __submitFrom(f){var b=(f.form&&__pick(f.form))||__pick(document);if(b){b.click();return;}
 if(f.form){__submitForm(f.form);return;}
 var k={key:"Enter",code:"Enter",keyCode:13,which:13,bubbles:true,cancelable:true};
 f.dispatchEvent(new KeyboardEvent("keydown",k));f.dispatchEvent(new KeyboardEvent("keyup",k));}
function __pageProblem(hosts){var h=location.hostname.toLowerCase();if(h.indexOf("www.")===0)h=h.slice(4);
 var onSite=hosts.some(function(s){return h===s||h.endsWith("."+s);});
 var secure=location.protocol==="https:"||(location.protocol==="http:"&&(location.hostname==="localhost"||location.hostname==="127.0.0.1"));
 if(onSite&&secure)return "";
 return "ERR:The page changed before Didid could fill it (it is now on "+(location.hostname||"an unknown site")+
  "), so nothing was filled. Open the login's sign-in page and try again.";}
)JS";

// Two hosts become ["a.test","b.test"]. An empty list becomes [], which no page matches in
// __pageProblem, so the fill then refuses everywhere.
std::string hostsLiteral(const std::vector<std::string>& hosts) {
    std::string out = "[";
    for (size_t i = 0; i < hosts.size(); ++i) out += (i ? "," : "") + js(hosts[i]);
    return out + "]";
}

// No ref becomes "", for which __byRef gives null and the script looks for the field itself. A ref
// that matches no element ends the same way.
std::string refLiteral(const std::optional<std::string>& ref) { return js(ref.value_or(std::string())); }

const char* flag(bool b) { return b ? "true" : "false"; }

} // namespace

// The JSON dump escapes quotes, backslashes and line breaks, so the text can't end the literal
// early. It throws on bytes that aren't valid UTF-8, hence the catch.
std::string js(std::string_view text) {
    try {
        std::string array = nlohmann::json::array({std::string(text)}).dump();
        // Drops the array's brackets: ["a"] has 5 characters, and the middle 3 are the quoted
        // string.
        return array.substr(1, array.size() - 2);
    } catch (const std::exception&) {
        // Text JSON cannot hold is passed as empty.
        return "\"\"";
    }
}

// The script has to begin with an expression on its first line, since JavaScript ends a return
// statement at a line break and would give undefined. The line break before the closing brace
// keeps a trailing // comment in the script from swallowing that brace.
std::string guarded(std::string_view script) {
    return "(function(){try{return " + std::string(script) +
           "\n}catch(e){return \"ERR:\"+(e&&e.message?(e.name?e.name+\": \":\"\")+e.message:String(e));}})()";
}

const std::string& snapshot() {
    static const std::string text(snapshotBody);
    return text;
}

// The label is read before the events go out, since the click may change or remove the element.
// Coordinates are read after scrolling because they count from the viewport's edge: a box at left
// 100 and 40 wide gives x 120. The pointer and mouse events serve the page's listeners but don't
// move focus or activate anything, so focus is set by hand and el.click() does the activation.
std::string click(std::string_view ref) {
    return "(function(){" + std::string(helpers) + "var R=" + js(ref) + R"JS(;
var el=__find(R);if(!el)return __missing(R);
el.scrollIntoView({block:"center",inline:"center"});__highlight(el);
var sec=__secret(el);
var label=__clean(el.getAttribute("aria-label"))||__clean(el.innerText)||(sec?"":__clean(el.value));
label=label.slice(0,60);
var r=el.getBoundingClientRect(),o={bubbles:true,cancelable:true,view:window,clientX:r.left+r.width/2,clientY:r.top+r.height/2};
el.dispatchEvent(new PointerEvent("pointerdown",o));el.dispatchEvent(new MouseEvent("mousedown",o));
if(typeof el.focus==="function")el.focus();
el.dispatchEvent(new PointerEvent("pointerup",o));el.dispatchEvent(new MouseEvent("mouseup",o));
el.click();
return label;})())JS";
}

// Editable content is selected and replaced. A select takes the first option whose text matches in
// any case or whose value is equal, so "red" picks "Red". Other fields go through the prototype's
// value setter, because frameworks such as React put their own setter on the element and would
// otherwise miss the change. On submit, a page that cancels the keydown has handled Enter itself,
// so the form isn't submitted on top of that.
std::string type(std::string_view ref, std::string_view text, bool submit) {
    return "(function(){" + std::string(helpers) + "var R=" + js(ref) + ",T=" + js(text) + ",S=" + flag(submit) +
           R"JS(;
var el=__find(R);if(!el)return __missing(R);
el.scrollIntoView({block:"center"});__highlight(el);if(typeof el.focus==="function")el.focus();
function fire(){el.dispatchEvent(new Event("input",{bubbles:true}));el.dispatchEvent(new Event("change",{bubbles:true}));}
if(el.isContentEditable){document.execCommand("selectAll",false,null);document.execCommand("insertText",false,T);}
else if(el.tagName==="SELECT"){var want=T.toLowerCase(),pick=null;
 for(var i=0;i<el.options.length;i++){var op=el.options[i];if(op.text.trim().toLowerCase()===want||op.value===T){pick=op;break;}}
 if(!pick)return "ERR:No option \""+T+"\" in that select.";
 el.value=pick.value;fire();}
else{var proto=el.tagName==="TEXTAREA"?HTMLTextAreaElement.prototype:HTMLInputElement.prototype;
 Object.getOwnPropertyDescriptor(proto,"value").set.call(el,T);fire();}
if(S){var k={key:"Enter",code:"Enter",keyCode:13,which:13,bubbles:true,cancelable:true};
 var go=el.dispatchEvent(new KeyboardEvent("keydown",k));
 el.dispatchEvent(new KeyboardEvent("keypress",k));el.dispatchEvent(new KeyboardEvent("keyup",k));
 if(go&&el.form)__submitForm(el.form);}
return (el.getAttribute("aria-label")||el.getAttribute("placeholder")||el.getAttribute("name")||"").slice(0,60);})())JS";
}

// The key goes to the focused element, or else to the body. Script-made key events reach listeners
// but don't cause the browser's own action, so Enter in a form field needs the explicit submit.
std::string press(std::string_view key) {
    return "(function(){" + std::string(helpers) + "var K=" + js(key) + R"JS(;
var t=document.activeElement||document.body;
t.dispatchEvent(new KeyboardEvent("keydown",{key:K,bubbles:true,cancelable:true}));
t.dispatchEvent(new KeyboardEvent("keyup",{key:K,bubbles:true,cancelable:true}));
if(K==="Enter"&&t.form)__submitForm(t.form);
return true;})())JS";
}

// Positive distances go down, negative ones up. 'instant' overrides a page's smooth scrolling, so
// a snapshot soon after sees the final position.
std::string scroll(int64_t distance) {
    return "window.scrollBy({top: " + std::to_string(distance) + ", behavior: 'instant'}); true";
}

// Without a password ref the first visible password input is taken, one marked new-password only
// if there is no other. The username is looked for among the text fields before it, nearest first,
// preferring names such as "email"; with no password field, as in two-step sign-ins, it needs a
// username or email hint. isPassword is tested again right before filling, as the events fired for
// the username may have let the page change the input's type. Returns "username", "password" or
// "username,password".
std::string fillLogin(std::string_view username, std::string_view password,
                      const std::optional<std::string>& usernameRef, const std::optional<std::string>& passwordRef,
                      bool submit, const std::vector<std::string>& hosts) {
    return "(function(){" + std::string(helpers) + std::string(signInHelpers) + "var U=" + js(username) +
           ",P=" + js(password) + ",UR=" + refLiteral(usernameRef) + ",PR=" + refLiteral(passwordRef) +
           ",S=" + flag(submit) + ",H=" + hostsLiteral(hosts) + R"JS(;
var problem=__pageProblem(H);if(problem)return problem;
function textLike(i){var t=(i.getAttribute("type")||"text").toLowerCase();return t==="text"||t==="email"||t==="tel"||t==="";}
function isPassword(i){return !!i&&i.tagName==="INPUT"&&i.type==="password";}
var USER=/user|email|login|account|identifier|phone/i,c=__cands();
var pw=__byRef(PR);
if(pw&&!isPassword(pw))return "ERR:The password_ref field isn't a password field, so Didid won't put the password there. Leave password_ref out, or pass the ref of the password field from browser_snapshot.";
if(!pw)pw=c.find(function(i){return i.type==="password"&&i.getAttribute("autocomplete")!=="new-password";})||
 c.find(function(i){return i.type==="password";})||null;
var un=__byRef(UR);
if(!un){if(pw){var before=c.filter(function(i){return textLike(i)&&(i.compareDocumentPosition(pw)&Node.DOCUMENT_POSITION_FOLLOWING);}).reverse();
  un=before.find(function(i){return USER.test(__desc(i));})||before[0]||null;}
 else{var tl=c.filter(textLike);
  un=tl.find(function(i){var a=(i.getAttribute("autocomplete")||"");return a.indexOf("username")>=0||a.indexOf("email")>=0||i.type==="email";})||
   tl.find(function(i){return USER.test(__desc(i));})||null;}}
if(!un&&!pw)return "ERR:No sign-in form on this page. Open the sign-in page first, or pass username_ref / password_ref from browser_snapshot.";
var done=[];
if(un&&U){__set(un,U);done.push("username");}
if(pw&&P&&isPassword(pw)){__set(pw,P);__remember(P);done.push("password");}
if(!done.length)return "ERR:This login has nothing to fill on this page.";
if(S)__submitFrom(pw||un);
return done.join(",");})())JS";
}

// A ref that is found takes the whole code. Otherwise one box per character is tried first:
// "482913" needs at least six visible inputs with maxLength 1. Failing that, a field marked
// one-time-code is used, then one described by words such as "otp". Without a ref, an empty code
// selects no boxes and ends in the "no field" error.
std::string fillCode(std::string_view code, const std::optional<std::string>& ref, bool submit,
                     const std::vector<std::string>& hosts) {
    return "(function(){" + std::string(helpers) + std::string(signInHelpers) + "var C=" + js(code) +
           ",R=" + refLiteral(ref) + ",S=" + flag(submit) + ",H=" + hostsLiteral(hosts) + R"JS(;
var problem=__pageProblem(H);if(problem)return problem;
var f=__byRef(R),fields;
if(f)fields=[f];
else{var ins=__cands().filter(function(i){var t=(i.getAttribute("type")||"text").toLowerCase();return t==="text"||t==="tel"||t==="number"||t==="";});
 var boxes=ins.filter(function(i){return i.maxLength===1;});
 if(boxes.length>=C.length)fields=boxes.slice(0,C.length);
 else{var one=ins.find(function(i){return i.getAttribute("autocomplete")==="one-time-code";})||
   ins.find(function(i){return /otp|totp|2fa|mfa|one.?time|code|token|verif|pin/i.test(__desc(i));});
  fields=one?[one]:[];}}
if(!fields.length)return "ERR:No verification code field on this page. Pass ref from browser_snapshot if there is one.";
if(fields.length===1)__set(fields[0],C);else for(var i=0;i<fields.length;i++)__set(fields[i],C.charAt(i));
if(S)__submitFrom(fields[fields.length-1]);
return "code";})())JS";
}

// Field values are tested one by one because innerText doesn't contain them. A match inside a
// longer text counts. This relies on __remember leaving out empty passwords: indexOf("") is 0 in
// any text, so an empty entry would match everywhere.
const std::string& filledSecretShown() {
    static const std::string text = R"JS((function(){
var S=window.__dididFilled,M="The page shows a password that Didid filled in, so no screenshot was taken. Sign in or leave this page first.";
if(!S||!S.length)return "";
function shows(t){return typeof t==="string"&&S.some(function(v){return t.indexOf(v)>=0;});}
var f=document.querySelectorAll("input,textarea");
for(var i=0;i<f.length;i++){var t=f[i].tagName==="INPUT"?(f[i].type||"").toLowerCase():"";
 if(t==="password"||t==="hidden")continue;if(shows(f[i].value))return "ERR:"+M;}
if(document.body&&shows(document.body.innerText))return "ERR:"+M;
return "";})())JS";
    return text;
}

// Longest first: with "abc" and "abcdef" filled in, starting with "abc" would leave "[hidden
// password]def" behind. split and join compare literally, so a password with "." or "*" needs no
// escaping. The "OK:" in front keeps a text that itself starts with "ERR:" from being taken for a
// refusal.
std::string hideFilled(std::string_view text) {
    return std::string("(function(){var S=window.__dididFilled,T=") + js(text) + R"JS(;
if(S&&S.length){S=S.slice().sort(function(a,b){return b.length-a.length;});
 for(var i=0;i<S.length;i++)if(S[i])T=T.split(S[i]).join("[hidden password]");}
return "OK:"+T;})())JS";
}

} // namespace didid::BrowserScripts
