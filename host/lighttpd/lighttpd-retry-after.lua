-- Run by lighttpd's mod_magnet as an answer of the web API starts (lighttpd-fastcgi.conf.in):
-- a 503, which the server sends itself when no backend can be reached (the host's envelope
-- from answers/status-503.html), tells the client to try again in a second, about the time
-- the backend takes to be started again. A 503 of the host's
-- own keeps the Retry-After it has. (lighty.r is lighttpd 1.4.60's interface and later's.)
local r = lighty.r
if r ~= nil and r.req_item.http_status == 503 and r.resp_header["Retry-After"] == nil then
  r.resp_header["Retry-After"] = "1"
end
return 0
