// Joined to the front of shopfloor.js (--pre-js, after storage.js): the page's hooks for the
// browser tests and the benchmark. The state dump (--dump-state's JSON) of the running game,
// where a widget shows on the canvas ([x, y, width, height] in CSS pixels, or null) and the ads'
// buttons.
Module["sfState"] = function () {
  return JSON.parse(UTF8ToString(Module["_sf_state_json"]()));
};
// What can be pressed of the ads SDK's screens: [[label, x, y, width, height], ...], a form's
// buttons and a full-screen ad's "close".
Module["sfAdButtons"] = function () {
  return JSON.parse(UTF8ToString(Module["_sf_ad_buttons"]()));
};
// The game's speed from now on (1: as played).
Module["sfSpeed"] = function (speed) { Module["_sf_set_speed"](speed); };
Module["sfWidgetRect"] = function (id) {
  var box = Module["canvas"].getBoundingClientRect();
  return JSON.parse(ccall("sf_widget_rect", "string", ["string", "number", "number"], [id, box.width, box.height]));
};
