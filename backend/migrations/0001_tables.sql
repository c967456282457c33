-- Tables of accounts, friends, trades and the vault mirror. Uses only what every hosted project
-- has: auth.users, auth.uid() and the anon and authenticated roles.

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  username text,
  created_at timestamptz not null default now(),
  constraint profiles_username_format check (username ~ '^[A-Za-z0-9_]{3,20}$')
);
-- Unique regardless of letter case; a second use fails with "duplicate key value ...".
create unique index profiles_username_lower_key on public.profiles (lower(username));

create table public.friendships (
  id uuid primary key default gen_random_uuid(),
  user_a uuid not null references public.profiles (id) on delete cascade,
  user_b uuid not null references public.profiles (id) on delete cascade,
  requester_id uuid not null references public.profiles (id) on delete cascade,
  status text not null default 'pending',
  created_at timestamptz not null default now(),
  constraint friendships_status check (status in ('pending', 'accepted')),
  -- uuid order is the order of the ids' text, which the client uses to order the pair.
  constraint friendships_pair_ordered check (user_a < user_b),
  constraint friendships_requester_in_pair check (requester_id in (user_a, user_b)),
  constraint friendships_pair_key unique (user_a, user_b)
);
create index friendships_user_b_idx on public.friendships (user_b);

create table public.vault_boxes (
  id text primary key,
  user_id uuid not null references public.profiles (id) on delete cascade,
  name text not null,
  created_at timestamptz default now()
);
create index vault_boxes_user_id_idx on public.vault_boxes (user_id);

-- data is json, not jsonb: jsonb reorders keys, and the client compares records as text.
create table public.vault_entries (
  id text primary key,
  user_id uuid not null references public.profiles (id) on delete cascade,
  box_id text not null,
  data json not null,
  added_at timestamptz,
  updated_at timestamptz not null default now(),
  constraint vault_entries_data_size check (octet_length(data::text) <= 65536)
);
create index vault_entries_user_id_idx on public.vault_entries (user_id);

create table public.trades (
  id uuid primary key default gen_random_uuid(),
  from_user uuid not null references public.profiles (id) on delete cascade,
  to_user uuid not null references public.profiles (id) on delete cascade,
  from_entry_id text not null,
  to_entry_id text not null,
  status text not null default 'pending',
  created_at timestamptz not null default now(),
  completed_at timestamptz,
  constraint trades_status check (status in ('pending', 'cancelled', 'rejected', 'completed', 'failed'))
);
create index trades_from_user_idx on public.trades (from_user, created_at desc);
create index trades_to_user_idx on public.trades (to_user, status);
create index trades_from_entry_idx on public.trades (from_entry_id);
create index trades_to_entry_idx on public.trades (to_entry_id);

-- Every new account gets its profile row, without a username.
create function public.handle_new_user() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into public.profiles (id) values (new.id);
  return new;
end
$$;
revoke all on function public.handle_new_user() from public, anon, authenticated;

create trigger on_auth_user_created after insert on auth.users
  for each row execute function public.handle_new_user();
