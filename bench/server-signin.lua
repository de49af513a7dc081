-- wrk script: signs in new devices (each request a device of its own) and keeps the tokens the
-- server hands out; done() writes them, one per line, to the file named by BENCH_TOKENS.
-- Arguments: the number of tokens each thread keeps.
local threads = {}
local next_id = 1

function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
  table.insert(threads, thread)
end

function init(args)
  n = 0
  tokens = {}
  keep = tonumber(args[1]) or 500
end

function request()
  n = n + 1
  local body = string.format('{"deviceId":"bench-device-%03d-%09d","name":"Bench %d.%d"}', id, n, id, n)
  return wrk.format("POST", "/v1/sessions/device", { ["Content-Type"] = "application/json" }, body)
end

function response(status, headers, body)
  if status == 200 and #tokens < keep then
    local t = body:match('"token":"([^"]+)"')
    if t then tokens[#tokens + 1] = t end
  end
end

function done(summary, latency, requests)
  local f = assert(io.open(os.getenv("BENCH_TOKENS"), "w"))
  for _, t in ipairs(threads) do
    for _, tok in ipairs(t:get("tokens")) do f:write(tok, "\n") end
  end
  f:close()
end
