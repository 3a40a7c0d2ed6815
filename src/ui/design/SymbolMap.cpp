#include "ui/design/SymbolMap.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace didid::symbols {

namespace {

struct Entry {
    std::string_view name;
    char32_t codepoint;
};

// Platform symbol name → icon-font codepoint (the icon's own name in the comment). Sorted.
constexpr Entry kEntries[] = {
    {"alarm", 0xe855}, // alarm
    {"app", 0xe5c3}, // apps
    {"arrow.clockwise", 0xe5d5}, // refresh
    {"arrow.counterclockwise", 0xe166}, // undo
    {"arrow.down", 0xe5db}, // arrow_downward
    {"arrow.down.circle", 0xf181}, // arrow_circle_down
    {"arrow.left", 0xe5c4}, // arrow_back
    {"arrow.right", 0xe5c8}, // arrow_forward
    {"arrow.triangle.2.circlepath", 0xe627}, // sync
    {"arrow.triangle.branch", 0xe0b6}, // call_split
    {"arrow.triangle.pull", 0xe252}, // merge_type
    {"arrow.turn.down.right", 0xe5da}, // subdirectory_arrow_right
    {"arrow.up", 0xe5d8}, // arrow_upward
    {"arrow.up.forward", 0xf1e1}, // north_east
    {"arrow.up.forward.app", 0xe89e}, // open_in_new
    {"arrow.up.forward.circle", 0xf182}, // arrow_circle_up
    {"arrow.up.right", 0xf1e1}, // north_east
    {"arrow.uturn.backward", 0xe166}, // undo
    {"bell", 0xe7f4}, // notifications
    {"bell.fill", 0xe7f4}, // notifications
    {"bell.slash", 0xe7f6}, // notifications_off
    {"bolt", 0xea0b}, // bolt
    {"bolt.fill", 0xea0b}, // bolt
    {"bolt.slash", 0xe3e6}, // flash_off
    {"bolt.slash.fill", 0xe3e6}, // flash_off
    {"bolt.trianglebadge.exclamationmark", 0xe932}, // offline_bolt
    {"brain", 0xea4a}, // psychology
    {"brain.head.profile", 0xea4a}, // psychology
    {"bubble.left", 0xe0cb}, // chat_bubble_outline
    {"bubble.left.and.bubble.right", 0xe0bf}, // forum
    {"bubble.left.and.text.bubble.right", 0xe8af}, // question_answer
    {"bubble.left.fill", 0xe0ca}, // chat_bubble
    {"building.2", 0xea40}, // apartment
    {"building.2.fill", 0xea40}, // apartment
    {"calendar", 0xe935}, // calendar_today
    {"chart.bar", 0xe26b}, // bar_chart
    {"chart.line.uptrend.xyaxis", 0xe8e5}, // trending_up
    {"chart.xyaxis.line", 0xe6e1}, // show_chart
    {"checklist", 0xe6b1}, // checklist
    {"checkmark", 0xe5ca}, // check
    {"checkmark.circle", 0xe92d}, // check_circle_outline
    {"checkmark.circle.fill", 0xe86c}, // check_circle
    {"checkmark.seal", 0xef76}, // verified
    {"checkmark.square.fill", 0xe834}, // check_box
    {"chevron.down", 0xe5cf}, // expand_more
    {"chevron.left", 0xe5cb}, // chevron_left
    {"chevron.left.forwardslash.chevron.right", 0xe86f}, // code
    {"chevron.right", 0xe5cc}, // chevron_right
    {"chevron.up", 0xe5ce}, // expand_less
    {"chevron.up.chevron.down", 0xe5d7}, // unfold_more
    {"chevron.up.square.fill", 0xeae6}, // keyboard_control_key
    {"circle", 0xe836}, // radio_button_unchecked
    {"circle.dashed", 0xe9c0}, // motion_photos_off
    {"circle.dotted", 0xe3a2}, // blur_circular
    {"circle.fill", 0xef4a}, // circle
    {"circle.lefthalf.filled", 0xeb37}, // contrast
    {"clock", 0xe8b5}, // schedule
    {"clock.arrow.circlepath", 0xe889}, // history
    {"cpu", 0xe322}, // memory
    {"curlybraces", 0xead3}, // data_object
    {"doc", 0xe873}, // description
    {"doc.fill", 0xe873}, // description
    {"doc.on.doc", 0xe14d}, // content_copy
    {"doc.richtext", 0xef42}, // article
    {"doc.richtext.fill", 0xef42}, // article
    {"doc.text", 0xe873}, // description
    {"doc.text.fill", 0xe873}, // description
    {"doc.zipper", 0xeb2c}, // folder_zip
    {"dollarsign.circle", 0xe263}, // monetization_on
    {"ellipsis", 0xe5d3}, // more_horiz
    {"ellipsis.circle", 0xe5d3}, // more_horiz
    {"envelope", 0xe0e1}, // mail_outline
    {"envelope.fill", 0xe158}, // mail
    {"exclamationmark", 0xe645}, // priority_high
    {"exclamationmark.circle", 0xe001}, // error_outline
    {"exclamationmark.square.fill", 0xe160}, // report
    {"exclamationmark.triangle", 0xf083}, // warning_amber
    {"exclamationmark.triangle.fill", 0xe002}, // warning
    {"eye", 0xe8f4}, // visibility
    {"eye.circle", 0xe8f4}, // visibility
    {"eye.slash", 0xe8f5}, // visibility_off
    {"film.fill", 0xe02c}, // movie
    {"folder", 0xe2c8}, // folder_open
    {"folder.badge.plus", 0xe2cc}, // create_new_folder
    {"folder.fill", 0xe2c7}, // folder
    {"gauge.with.dots.needle.50percent", 0xe9e4}, // speed
    {"gear", 0xe8b8}, // settings
    {"gearshape", 0xe8b8}, // settings
    {"gearshape.fill", 0xe8b8}, // settings
    {"globe", 0xe80b}, // public
    {"hammer", 0xea3c}, // construction
    {"hand.raised", 0xe925}, // pan_tool
    {"hand.raised.fill", 0xe925}, // pan_tool
    {"heart", 0xe87e}, // favorite_border
    {"heart.fill", 0xe87d}, // favorite
    {"house", 0xe88a}, // home
    {"info.circle", 0xe88f}, // info_outline
    {"iphone", 0xe32c}, // smartphone
    {"key", 0xe0da}, // vpn_key
    {"key.fill", 0xe0da}, // vpn_key
    {"key.horizontal", 0xe73c}, // key
    {"largecircle.fill.circle", 0xe837}, // radio_button_checked
    {"lifepreserver", 0xef73}, // support
    {"lightbulb", 0xe90f}, // lightbulb_outline
    {"line.3.horizontal.decrease", 0xe152}, // filter_list
    {"link", 0xe157}, // link
    {"list.bullet", 0xe241}, // format_list_bulleted
    {"list.bullet.clipboard", 0xe85d}, // assignment
    {"list.number", 0xe242}, // format_list_numbered
    {"lock", 0xe899}, // lock_outline
    {"lock.fill", 0xe897}, // lock
    {"lock.open", 0xe898}, // lock_open
    {"lock.shield", 0xef3d}, // admin_panel_settings
    {"macwindow.on.rectangle", 0xe8aa}, // picture_in_picture
    {"magnifyingglass", 0xe8b6}, // search
    {"map", 0xe55b}, // map
    {"megaphone", 0xef49}, // campaign
    {"message", 0xe0b7}, // chat
    {"minus", 0xe15b}, // remove
    {"minus.circle", 0xe15d}, // remove_circle_outline
    {"moon.fill", 0xe51c}, // dark_mode
    {"moon.stars.fill", 0xf03d}, // nightlight
    {"number", 0xe9ef}, // tag
    {"paintbrush.pointed", 0xe3ae}, // brush
    {"paintpalette", 0xe40a}, // palette
    {"paperclip", 0xe226}, // attach_file
    {"paperplane", 0xe163}, // send
    {"paperplane.fill", 0xe163}, // send
    {"pause.fill", 0xe034}, // pause
    {"pencil", 0xe3c9}, // edit
    {"pencil.and.outline", 0xe745}, // edit_note
    {"person", 0xe7ff}, // person_outline
    {"person.2", 0xe7fc}, // people_outline
    {"person.2.fill", 0xe7fb}, // people
    {"person.2.wave.2", 0xe91f}, // record_voice_over
    {"person.3", 0xf233}, // groups
    {"person.3.fill", 0xf233}, // groups
    {"person.3.sequence", 0xf233}, // groups
    {"person.badge.plus", 0xe7fe}, // person_add
    {"person.crop.circle", 0xe853}, // account_circle
    {"person.crop.circle.dashed", 0xe853}, // account_circle
    {"person.fill", 0xe7fd}, // person
    {"person.fill.xmark", 0xef66}, // person_remove
    {"person.slash", 0xe510}, // person_off
    {"person.text.rectangle", 0xea67}, // badge
    {"photo", 0xe3f4}, // image
    {"photo.fill", 0xe3f4}, // image
    {"pin", 0xf10d}, // push_pin
    {"pin.fill", 0xf10d}, // push_pin
    {"pin.slash", 0xe0c7}, // location_off
    {"play.fill", 0xe037}, // play_arrow
    {"plus", 0xe145}, // add
    {"plus.circle", 0xe148}, // add_circle_outline
    {"plus.circle.fill", 0xe147}, // add_circle
    {"plus.square", 0xe146}, // add_box
    {"point.3.connected.trianglepath.dotted", 0xe9f4}, // hub
    {"power", 0xe8ac}, // power_settings_new
    {"puzzlepiece", 0xe87b}, // extension
    {"questionmark", 0xe8fd}, // help_outline
    {"questionmark.bubble", 0xe94c}, // contact_support
    {"questionmark.circle", 0xe8fd}, // help_outline
    {"questionmark.folder", 0xeb83}, // folder_off
    {"rectangle.on.rectangle.angled.fill", 0xe3e0}, // filter_none
    {"rectangle.split.2x1", 0xe949}, // vertical_split
    {"rectangle.split.3x1", 0xe8f3}, // view_week
    {"repeat", 0xe040}, // repeat
    {"return", 0xe31b}, // keyboard_return
    {"safari", 0xe87a}, // explore
    {"sidebar.left", 0xf114}, // view_sidebar
    {"sidebar.right", 0xf114}, // view_sidebar
    {"signpost.right", 0xeb91}, // signpost
    {"slider.horizontal.3", 0xe429}, // tune
    {"sparkle", 0xe65f}, // auto_awesome
    {"sparkles", 0xe65f}, // auto_awesome
    {"square", 0xe835}, // check_box_outline_blank
    {"square.and.arrow.down", 0xf090}, // download
    {"square.and.arrow.up", 0xe6b8}, // ios_share
    {"square.and.pencil", 0xe560}, // rate_review
    {"square.grid.2x2", 0xe9b0}, // grid_view
    {"square.on.square", 0xe14d}, // content_copy
    {"square.stack.3d.up", 0xe53b}, // layers
    {"star", 0xf06f}, // star_outline
    {"star.circle", 0xe8d0}, // stars
    {"star.fill", 0xe838}, // star
    {"stop.fill", 0xe047}, // stop
    {"sun.max", 0xe518}, // light_mode
    {"sun.max.fill", 0xe518}, // light_mode
    {"tablecells.fill", 0xe265}, // table_chart
    {"tag", 0xe893}, // label_outline
    {"terminal", 0xeb8e}, // terminal
    {"text.badge.checkmark", 0xf0c5}, // fact_check
    {"text.bubble", 0xe0d8}, // textsms
    {"text.quote", 0xe244}, // format_quote
    {"trash", 0xe92e}, // delete_outline
    {"trash.fill", 0xe872}, // delete
    {"tray", 0xe156}, // inbox
    {"tray.fill", 0xe156}, // inbox
    {"tray.full", 0xe97f}, // all_inbox
    {"wand.and.stars", 0xe663}, // auto_fix_high
    {"waveform", 0xe1b8}, // graphic_eq
    {"wrench", 0xe869}, // build
    {"wrench.and.screwdriver", 0xe869}, // build
    {"xmark", 0xe5cd}, // close
    {"xmark.circle", 0xe888}, // highlight_off
    {"xmark.circle.fill", 0xe5c9}, // cancel
};

} // namespace

std::optional<char32_t> codepoint(std::string_view name) {
    auto it = std::lower_bound(std::begin(kEntries), std::end(kEntries), name,
                               [](const Entry& e, std::string_view n) { return e.name < n; });
    if (it == std::end(kEntries) || it->name != name) return std::nullopt;
    return it->codepoint;
}

std::vector<std::string_view> names() {
    std::vector<std::string_view> out;
    for (const auto& e : kEntries) out.push_back(e.name);
    return out;
}

} // namespace didid::symbols
