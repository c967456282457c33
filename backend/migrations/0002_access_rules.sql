-- Access rules: privileges name the columns a caller may touch, row-level security the rows.
-- Hosted projects grant everything in public to anon and authenticated by default, so all of
-- it is taken back first.

revoke all on public.profiles, public.friendships, public.trades, public.vault_boxes,
  public.vault_entries from public, anon, authenticated;

alter table public.profiles enable row level security;
alter table public.friendships enable row level security;
alter table public.trades enable row level security;
alter table public.vault_boxes enable row level security;
alter table public.vault_entries enable row level security;

-- Checks that look at rows the caller may not read themselves. Kept out of the exposed schema.
create schema private;
revoke all on schema private from public;
grant usage on schema private to authenticated;

-- An accepted friendship between the caller and other.
create function private.is_friend(other uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.friendships f
    where f.status = 'accepted'
      and f.user_a = least(auth.uid(), other) and f.user_b = greatest(auth.uid(), other))
$$;

create function private.entry_owned_by(entry_id text, owner uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.vault_entries e where e.id = entry_id and e.user_id = owner)
$$;

-- A trade that names the entry and has the caller and the entry's owner as its two parties.
create function private.trade_shows_entry(owner uuid, entry_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.trades t
    where (t.from_entry_id = entry_id or t.to_entry_id = entry_id)
      and ((t.from_user = auth.uid() and t.to_user = owner)
        or (t.from_user = owner and t.to_user = auth.uid())))
$$;

revoke all on function private.is_friend(uuid), private.entry_owned_by(text, uuid),
  private.trade_shows_entry(uuid, text) from public, anon;
grant execute on function private.is_friend(uuid), private.entry_owned_by(text, uuid),
  private.trade_shows_entry(uuid, text) to authenticated;

-- profiles: everyone signed in reads names; only one's own username changes; the trigger
-- alone inserts, and nobody deletes.
grant select (id, username, created_at) on public.profiles to authenticated;
grant update (username) on public.profiles to authenticated;
create policy profiles_read on public.profiles for select to authenticated using (true);
create policy profiles_update_own on public.profiles for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

-- friendships: a pending request from the caller, in pair order; accepted only by the party
-- that did not ask; seen and removed by the two parties.
grant select, delete on public.friendships to authenticated;
grant insert (user_a, user_b, requester_id, status) on public.friendships to authenticated;
grant update (status) on public.friendships to authenticated;
create policy friendships_read on public.friendships for select to authenticated
  using ((select auth.uid()) in (user_a, user_b));
create policy friendships_request on public.friendships for insert to authenticated
  with check (requester_id = (select auth.uid()) and status = 'pending'
    and user_a < user_b and (select auth.uid()) in (user_a, user_b));
create policy friendships_accept on public.friendships for update to authenticated
  using (status = 'pending' and (select auth.uid()) in (user_a, user_b)
    and requester_id <> (select auth.uid()))
  with check (status = 'accepted' and (select auth.uid()) in (user_a, user_b)
    and requester_id <> (select auth.uid()));
create policy friendships_remove on public.friendships for delete to authenticated
  using ((select auth.uid()) in (user_a, user_b));

-- trades: proposed by the caller to an accepted friend, for entries each side owns; a pending
-- trade is cancelled by its proposer or rejected by its recipient; completed or failed only by
-- execute_trade; never deleted.
grant select on public.trades to authenticated;
grant insert (from_user, to_user, from_entry_id, to_entry_id, status) on public.trades to authenticated;
grant update (status, completed_at) on public.trades to authenticated;
create policy trades_read on public.trades for select to authenticated
  using ((select auth.uid()) in (from_user, to_user));
create policy trades_propose on public.trades for insert to authenticated
  with check (from_user = (select auth.uid()) and status = 'pending' and completed_at is null
    and private.is_friend(to_user)
    and private.entry_owned_by(from_entry_id, from_user)
    and private.entry_owned_by(to_entry_id, to_user));
create policy trades_answer on public.trades for update to authenticated
  using (status = 'pending' and (select auth.uid()) in (from_user, to_user))
  with check ((status = 'cancelled' and from_user = (select auth.uid()))
    or (status = 'rejected' and to_user = (select auth.uid())));

-- vault: one's own rows only, for every command; an upsert checks the stored row and the new
-- one. Entries are also read by accepted friends and by the other party of a trade naming them.
grant select, insert, update, delete on public.vault_boxes, public.vault_entries to authenticated;
create policy vault_boxes_own on public.vault_boxes for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy vault_entries_read on public.vault_entries for select to authenticated
  using (user_id = (select auth.uid()) or private.is_friend(user_id)
    or private.trade_shows_entry(user_id, id));
create policy vault_entries_insert on public.vault_entries for insert to authenticated
  with check (user_id = (select auth.uid()));
create policy vault_entries_update on public.vault_entries for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy vault_entries_delete on public.vault_entries for delete to authenticated
  using (user_id = (select auth.uid()));
