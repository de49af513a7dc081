-- wrk script: window reads of 10 entries at random ranks and scopes, each with a token so that
-- the caller's own entry is looked up too. Argument: the token file.
local next_id = 1

function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
end

function init(args)
  tokens = {}
  for line in io.lines(args[1]) do tokens[#tokens + 1] = line end
  math.randomseed(id * 104729)
end

local scopes = { "all", "week", "day" }

function request()
  local from = math.random(1, #tokens)
  local path = string.format("/v1/boards/endless/scores?from=%d&count=10&scope=%s", from, scopes[math.random(3)])
  return wrk.format("GET", path, { ["Authorization"] = "Bearer " .. tokens[math.random(#tokens)] })
end
